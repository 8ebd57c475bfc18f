// Fuzzes the screen model and the renderer together: the input's first byte
// picks a profile (and a terminal's quirks), the rest is a list of
// operations on the model (glyphs, line ends, tabs, clears, moves, colours,
// the cursor, another program taking the terminal, a small window). At
// every frame the renderer's bytes are played on a strict terminal with
// that profile's powers, which must then show the model cell by cell with
// the cursor in place, and must never have met a sequence the profile lacks
// (so no byte of the text ever came out as a control). An eight-colour
// profile is also played where the terminal says, after the first frame,
// that it has sixteen.
//
// An input costs only its own changes to the screen. Making a renderer
// (its expanded codes) costs more than all the rest of an input, so each
// profile's is made once, as are the bytes of the bundled "cls" (which
// makes one); the renderer's start() forgets all it knew, so each input
// begins as on a renderer just made, right after the bundled "cls" cleared
// the terminal, where the first frame is a small one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/renderer.h"
#include "terminal/terminal_codes.h"
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"
#include "support/strict_terminal.h"

namespace {

using terminal::Charset;

struct Target {
  std::shared_ptr<const terminal::TerminalCodes> codes;
  support::StrictTerminal terminal;  // just cleared by the bundled "cls"; copied for each input
  terminal::Renderer renderer;       // started afresh by each input
  std::string bundled_clear;         // what the bundled interpreter's "cls" sends
  // After the first frame the terminal says it has sixteen colours, and
  // from then on its bold shows dark, so a glyph left bold is caught. The
  // renderer keeps what it was told: each input gets one of its own, on
  // the codes made once.
  bool sixteen_after_first_frame = false;
};

Target target(const terminal::TerminalProfile& p, support::StrictTerminal::Quirks quirks) {
  auto codes = std::make_shared<const terminal::TerminalCodes>(p);
  Target t{codes, support::StrictTerminal(p, quirks), terminal::Renderer(codes),
           terminal::clear_screen_bytes(p, 25, 80)};
  t.terminal.feed(t.bundled_clear);
  return t;
}

std::vector<std::unique_ptr<Target>> make_targets() {
  // Between them: bce and none, region and whole-screen scrolls and none,
  // indn and ind, rep, Ss, civis, rmam, eager and late wrapping, 8, 16 and
  // no colours, UTF-8 and CP437; the ANSI-BBS bytes also on clients that
  // are not quite ANSI.SYS.
  std::vector<terminal::TerminalProfile> profiles = {
      terminal::ansi_bbs_profile(Charset::cp437),
      terminal::conservative_profile(Charset::utf8),
  };
  for (const char* term : {"xterm", "xterm-256color", "screen", "vt100"})
    if (auto p = platform::terminfo_profile(term, Charset::utf8)) profiles.push_back(*p);
  std::vector<std::unique_ptr<Target>> targets;
  for (const auto& p : profiles) {
    support::StrictTerminal::Quirks quirks;
    quirks.erase_all_homes = p.name == "ansi-bbs";
    targets.push_back(std::make_unique<Target>(target(p, quirks)));
    // Where the entry does not say that LF keeps the column, a client that
    // takes it as CR LF may be behind the profile.
    if (p.cud1 != "\n") {
      quirks.line_feed_returns = true;
      targets.push_back(std::make_unique<Target>(target(p, quirks)));
    }
    // Where it has REP, a terminal whose REP repeats only ASCII and leaves
    // the cursor past the last column (tmux 3.3, kitty).
    if (!p.rep.empty()) {
      support::StrictTerminal::Quirks later_rep;
      later_rep.repeats_only_ascii = true;
      later_rep.repeat_passes_last_column = true;
      targets.push_back(std::make_unique<Target>(target(p, later_rep)));
    }
  }
  // The xterm entry's eight colours on a terminal that answers the palette
  // question just after the first frame.
  for (const auto& p : profiles)
    if (!p.palette_query.empty()) {
      support::StrictTerminal::Quirks answering;
      answering.answers_palette = true;
      targets.push_back(std::make_unique<Target>(target(p, answering)));
      targets.back()->sixteen_after_first_frame = true;
    }
  // A BBS client of the VT kind: it waits on the last column, and ED 2J
  // leaves the cursor where it is.
  support::StrictTerminal::Quirks vt_client;
  vt_client.waits_on_last_column = true;
  targets.push_back(std::make_unique<Target>(target(profiles[0], vt_client)));
  return targets;
}

// Each frame is checked cell by cell, which costs more than the frame
// itself: an input is a few frames, with any number of steps between them.
constexpr int frame_limit = 8;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
};

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) out += "\\e";
    else if (c < 32 || c >= 127) out += "\\x" + std::to_string(c);
    else out += static_cast<char>(c);
  }
  return out;
}

void check(const Target& target, const console::Screen& screen, const support::StrictTerminal& terminal,
           const std::string& wire) {
  const std::string diff = support::differences(screen, terminal, *target.codes);
  const std::string errors = terminal.errors();
  if (diff.empty() && errors.empty()) return;
  std::fprintf(stderr, "profile %s:\n%s%s\nthe terminal was sent: %s\n", target.codes->profile().name.c_str(),
               diff.c_str(), errors.c_str(), printable(wire).c_str());
  std::abort();
}

void run(Target& target, Input& in) {
  support::StrictTerminal terminal = target.terminal;
  std::optional<terminal::Renderer> own;
  if (target.sixteen_after_first_frame) own.emplace(target.codes);
  terminal::Renderer& renderer = own ? *own : target.renderer;
  renderer.set_size(console::screen_rows, console::screen_columns);
  console::Screen screen;
  console::Damage damage;
  console::Cell pen;
  std::string wire = "(the bundled cls)";  // everything sent, for the report of a failure
  auto send = [&](const std::string& bytes) {
    terminal.feed(bytes);
    wire += bytes;
  };
  int frames = 0;
  auto frame = [&] {
    send(renderer.render(screen, damage));
    if (!renderer.too_small()) check(target, screen, terminal, wire);
    wire += "|";
    if (++frames == 1 && target.sixteen_after_first_frame) {
      renderer.use_sixteen_colours();
      terminal.darken_bold();
    }
  };
  // As after a view's "cls" through the bundled interpreter: the first
  // frame need not repaint what the clear left as the model has it.
  screen.cleared_by_other(true, damage);
  send(renderer.start());
  renderer.assume_bundled_clear();
  while (in.more() && frames < frame_limit) {
    const std::uint8_t op = in.next();
    switch (op % 13) {
      case 0: {
        std::string text;
        for (int n = in.next() % 96; n > 0 && in.more(); --n) text += static_cast<char>(in.next());
        screen.glyphs(text, pen, damage);
        break;
      }
      case 1: screen.line_end(pen, damage); break;
      case 2: screen.tab(pen, damage); break;
      case 3: screen.clear(pen, damage); break;
      case 4: {
        const int row = in.next() % console::screen_rows + 1;
        screen.move_to(row, in.next() % console::screen_columns + 1);
        break;
      }
      case 5:
        switch (in.next() % 4) {
          case 0: screen.cursor_right(); break;
          case 1: screen.cursor_left(); break;
          case 2: screen.cursor_up(); break;
          default: screen.cursor_down(); break;
        }
        break;
      case 6: {
        const std::uint8_t fg = in.next() % 32, bg = in.next() % 16;
        pen.fg = fg % 16;
        pen.blink = fg >= 16;
        pen.bg = bg % 8;
        break;
      }
      case 7: {
        const std::uint8_t how = in.next();
        screen.set_cursor(how & 1, how & 2 ? console::CursorShape::block : console::CursorShape::underline);
        break;
      }
      case 8: frame(); break;
      case 9: {
        // Another program has the terminal: it clears it in its own colours,
        // or as the bundled interpreter does, or writes on it and fails, or
        // never starts.
        frame();
        send(renderer.release(screen));
        switch (in.next() % 4) {
          case 0:
            send(target.codes->sgr0.bytes + target.codes->clear + "C:\\>");
            screen.cleared_by_other(false, damage);
            send(renderer.start());
            break;
          case 1:
            send(target.bundled_clear);
            screen.cleared_by_other(true, damage);
            send(renderer.start());
            renderer.assume_bundled_clear();
            break;
          case 2:
            send(target.codes->cup(3, 5) + "Bad command or file name");
            screen.drawn_by_other(damage);
            send(renderer.start());
            break;
          default:
            send(renderer.start());
            renderer.assume_shown(screen);
            break;
        }
        break;
      }
      case 10:
        // A window too small for a while.
        renderer.set_size(20, 60);
        frame();
        renderer.set_size(25, 80);
        break;
      case 11:
        for (int n = in.next() % 30; n > 0; --n) screen.line_end(pen, damage);
        break;
      default: screen.move_to(console::text_rows, 1); break;
    }
  }
  frame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::unique_ptr<Target>> targets = make_targets();
  Input in(data, size);
  run(*targets[in.next() % targets.size()], in);
  return 0;
}
