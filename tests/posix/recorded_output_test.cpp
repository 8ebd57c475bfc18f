// Every screen and every stream of a set of sessions, compared with what
// the program produced when the table was recorded: a change to how it
// draws or streams shows here, and is recorded again only when it is meant.
// Each session runs three ways: on the in-memory display (a digest of every
// frame presented: each row's bytes and colours, the cursor and its
// shape), with standard input and output redirected (a digest of the
// stream), and drawn through terminal profiles onto the strict terminals
// and libvterm (which must show the model cell by cell after every frame;
// the digest of the bytes sent is recorded too).
//
// ZURORA_RECORD=1 prints the table's digests instead of comparing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu/command_loop.h"
#include "menu/program.h"
#include "posix/printer_device.h"
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"
#include "support/board.h"
#include "support/posix/played_display.h"
#include "support/strict_terminal.h"
#include "support/posix/vterm_terminal.h"

namespace {

using namespace std::chrono_literals;

struct Digest {
  std::uint64_t value = 14695981039346656037ull;
  void add(std::string_view bytes) {
    for (unsigned char b : bytes) value = (value ^ b) * 1099511628211ull;
  }
  void add(int n) { add(std::to_string(n) + ","); }
};

std::uint64_t digest_of(std::string_view bytes) {
  Digest d;
  d.add(bytes);
  return d.value;
}

// Keys: typed ahead (after_ms 0) or arriving that long after the previous
// timed ones; an extended key's scan code where `scan` is set.
struct Keys {
  int after_ms;
  std::string bytes;
  int scan = 0;
};

struct Session {
  const char* name;
  std::vector<std::pair<const char*, std::string>> files;
  std::vector<Keys> keys;
  bool printer_missing = false;
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

std::string lines(int count, const std::string& text) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += text + " " + std::to_string(i) + "\r\n";
  return out;
}

std::string caller_lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "07-01-1996 %02d:%02d  Rick Jones %-5d Tulsa, OK     2400 bps  %2d min\r\n",
                  10 + i / 60, i % 60, 100 + i * 7, 1 + i % 59);
    out += line;
  }
  return out;
}

using namespace std::string_literals;

const Session sessions[] = {
    {"menu_with_ticks", {}, {{2500, ""}, {1200, "x"}}},
    {"page_turns", {{"callers.log", caller_lines(77)}}, {{0, "d\r\r\r\r"}}},
    {"clock_over_a_page", {{"callers.log", caller_lines(50)}}, {{0, "d"}, {1500, "\r"}, {2200, "\r"}, {300, "\r"}}},
    {"scroll_at_prompt", {{"heysysop.log", lines(19, "hey")}}, {{0, "cy\r"}}},
    {"erase_both_answers", {{"heysysop.log", lines(3, "hey")}}, {{0, "cy\ry\r"}}},
    {"file_notice", {}, {{0, "a"}, {3000, "x"}}},
    {"file_notice_ended_by_key", {}, {{0, "a"}, {200, "z"}, {1500, "x"}}},
    {"print_over_the_menu", {{"qvpurged.usr", lines(3, "purged")}}, {{0, "e"}, {1500, "x"}}},
    {"printer_notice", {{"qvpurged.usr", lines(3, "purged")}}, {{0, "e"}, {2000, "x"}}, true},
    {"form_feeds",
     {{"qvnewu.rep", "before\r\nab\fcd\r\n\f\f\fx\r\n" + lines(5, "after") + "tail\fend\r\n" + lines(30, "more")}},
     {{0, "b\r\r"}}},
    {"long_lines",
     {{"callers.log", std::string(79, 'a') + "\r\n" + std::string(80, 'b') + "\r\n" + std::string(81, 'c') + "\r\n" +
                          std::string(300, 'd') + "\r\n" + std::string(2000, 'e') + "\r\n" + lines(25, "short")}},
     {{0, "d\r\r"}}},
    {"line_too_long", {{"callers.log", lines(3, "ok") + std::string(32767, 'f') + "\r\n"}}, {{0, "d"}, {3000, "x"}}},
    {"control_bytes",
     {{"heysysop.log", "\ttab\r\nbell\a!\r\nvt\vhome\r\nright\x1cleft\x1dup\x1e"
                       "down\x1f.\r\nesc\x1b[2Jglyph\r\nnul\0in\r\nlf\nonly\nline\r\nlf\n\rcr\r\nlone\rcr\r\n"
                       "t\ta\tb\ts\r\n"s +
                           std::string(75, 'x') + "\ttab at 76\r\nstop\x1a never read\r\n"}},
     {{0, "c\r"}}},
    {"prompt_echo",
     {{"heysysop.log", lines(23, "hey")}},
     {{0, "chello\b\bXY"}, {0, "", 0x4b}, {0, "", 0x4b}, {0, "!", 0}, {0, "", 0x52}, {0, "ab\r"}, {0, "no way\r"}}},
    {"prompt_long_echo", {{"heysysop.log", lines(21, "hey")}}, {{0, "c"}, {0, std::string(100, 'w') + "\r"}}},
    {"mailer_log", {{"zurora.cfg", "MAILER.LOG\r\n"}, {"mailer.log", lines(30, "mail")}}, {{0, "i\r"}, {1100, "n\r"}}},
    {"exit_banner", {}, {{0, "x"}}},
};

void script(support::ScriptedKeyboard& keyboard, const Session& session) {
  for (const Keys& k : session.keys) {
    if (k.scan != 0) {
      keyboard.press(console::Key::extended(static_cast<std::uint8_t>(k.scan)));
    } else if (k.after_ms == 0) {
      keyboard.type(k.bytes);
    } else if (k.bytes.empty()) {
      keyboard.pause(std::chrono::milliseconds(k.after_ms));
    } else {
      keyboard.type_after(std::chrono::milliseconds(k.after_ms), k.bytes);
    }
  }
}

void add_screen(Digest& d, const console::Screen& screen) {
  for (int r = 1; r <= console::screen_rows; ++r) {
    d.add(screen.row_bytes(r));
    d.add(screen.row_colors(r));
  }
  d.add(screen.row());
  d.add(screen.column());
  d.add(screen.cursor_visible() ? 1 : 0);
  d.add(static_cast<int>(screen.cursor_shape()));
}

// The session on the in-memory display or redirected: the digest of the
// frames, or of the stream.
std::uint64_t run_on_memory(const Session& session, bool redirected) {
  support::Scenario s;
  for (const auto& [name, content] : session.files) s.dir.write(name, content);
  if (session.printer_missing) s.use_printer(s.dir.path() + "/no-printer");
  s.keyboard.set_stream(redirected);
  s.display.set_stream(redirected);
  script(s.keyboard, session);
  Digest frames;
  s.display.on_present = [&](const console::Screen& screen) { add_screen(frames, screen); };
  EXPECT_EQ(s.run(), 0);
  return redirected ? digest_of(s.display.stream_out) : frames.value;
}

struct Profile {
  const char* name;
  terminal::TerminalProfile (*make)();
  bool vterm;
};

terminal::TerminalProfile terminfo(const char* term) {
  auto p = platform::terminfo_profile(term, terminal::Charset::utf8);
  if (!p) throw std::runtime_error(std::string("no terminfo entry ") + term);
  return *p;
}

const Profile profiles[] = {
    {"xterm-256color", [] { return terminfo("xterm-256color"); }, true},
    {"screen", [] { return terminfo("screen"); }, false},
    {"ansi-bbs", [] { return terminal::ansi_bbs_profile(terminal::Charset::cp437); }, false},
    {"conservative", [] { return terminal::conservative_profile(terminal::Charset::utf8); }, false},
};

// The session drawn through a profile: the digest of the bytes sent; what
// a terminal showed that the model did not goes to `failures`.
std::uint64_t run_on_profile(const Session& session, const Profile& p, std::string& failures) {
  const terminal::TerminalProfile profile = p.make();
  const auto strict = support::strict_terminals(profile);
  support::VtermTerminal vterm;
  std::vector<support::TestTerminal*> terminals;
  for (const auto& t : strict) terminals.push_back(t.get());
  if (p.vterm) terminals.push_back(&vterm);

  support::ScratchDir dir;
  for (const auto& [name, content] : session.files) dir.write(name, content);
  support::FakeClocks clocks;
  support::ScriptedKeyboard keyboard(clocks);
  script(keyboard, session);
  support::PlayedDisplay display(profile, terminals);
  console::Console console(display, keyboard, clocks);
  display.watch(console);
  support::PlayedInterpreter interpreter(display, false);
  platform::LinuxPrinter printer(session.printer_missing ? dir.path() + "/no-printer" : "/dev/null",
                                 std::chrono::milliseconds(200));
  menu::Program program(console, interpreter, printer);
  EXPECT_EQ(menu::run(program), 0);
  display.finish();
  failures += display.failures;
  return digest_of(display.wire);
}

struct Recorded {
  const char* name;
  std::uint64_t frames, stream;
  std::uint64_t wire[std::size(profiles)];
};

// The frames and streams from the build before the change; the bytes sent
// are recorded again whenever what the renderer sends changes on purpose.
const Recorded recorded[] = {
    {"menu_with_ticks", 0x54ef741b77eee76full, 0x4b8687de4bf2ddedull, {0x2ca95a58cecc9b8cull, 0xeac87f2ee4f38089ull, 0xb4d25636a7af9ebeull, 0x3c8374e775daac0bull}},
    {"page_turns", 0x5d118af0cada9f89ull, 0x9a86e252e104fd25ull, {0xa4e02100761d3eb2ull, 0x43a41c8d70a50930ull, 0xf1cc8be716298655ull, 0x2a745ad1dbba224eull}},
    {"clock_over_a_page", 0x2177b27ad68fee5full, 0x7934f5f5dc0cafd1ull, {0x67de9a0b5664e89bull, 0x6dec54d66ff318e5ull, 0x5be41a27fd178cbeull, 0x3b4a0e2cd221fb90ull}},
    {"scroll_at_prompt", 0xc098f18514ede723ull, 0x702a602de969b375ull, {0x1caecf1020ef85f3ull, 0x1f1e3d7aef8cc245ull, 0xbf115fee2f207f14ull, 0xf71e109df643f4cbull}},
    {"erase_both_answers", 0x01f4ed1c35a1a4b7ull, 0x99156c46ebfd7ec3ull, {0x7f077516e45f4340ull, 0x4256994dc2bd59e1ull, 0x4cd1adb25d74769dull, 0xcc37ffd17d9f8de3ull}},
    {"file_notice", 0x2ee437052ef97a84ull, 0x21ce69e9753e4dc3ull, {0x9d8df4be8846a281ull, 0xb3dcbf6632b76963ull, 0x458a0ab4935afebcull, 0x37026c675a7b7162ull}},
    {"file_notice_ended_by_key", 0xf953f932f13b3974ull, 0x874b161664dba9ebull, {0xa4f62288011c3af0ull, 0x06efce98b4aa51d6ull, 0x43553e2e3ae4f1b8ull, 0xeffcd14b862bdb52ull}},
    {"print_over_the_menu", 0x3d7f03e1c1ca43f4ull, 0xda9e01cb3d5cc3b8ull, {0x7f585c7b3ba4aee4ull, 0xea2f1daea61fa5faull, 0xa03d368b17f9b33eull, 0xeb0cc2b8930f967full}},
    {"printer_notice", 0x0cf55a2976395728ull, 0x4d782d57db7d2da4ull, {0x456adfceb9265e2aull, 0xc5f6384e08121e69ull, 0xcc7560ea60052de8ull, 0x1cfe5896c6930327ull}},
    {"form_feeds", 0x7f385b181d3cf2b8ull, 0x569be72d5655621cull, {0x54b58c84e4855303ull, 0xab5b03fb9d3c3338ull, 0x5e4ec4d17051a310ull, 0xeb27e3b98f4cbc56ull}},
    {"long_lines", 0xbe8e962cd6f7e9a9ull, 0xa0e1a334fb4287e4ull, {0xaf40f2968f82b095ull, 0x84601c167f945c80ull, 0x6b561c33c93154a0ull, 0x1b8dbf760e384799ull}},
    {"line_too_long", 0x2ee437052ef97a84ull, 0xab2e2428a5264185ull, {0x9d8df4be8846a281ull, 0xb3dcbf6632b76963ull, 0x458a0ab4935afebcull, 0x37026c675a7b7162ull}},
    {"control_bytes", 0x9398df47a4ffb901ull, 0xeac09948c3d373e3ull, {0xf547bd0d32b56468ull, 0xdfa37aabe7d0e087ull, 0x6d638b8c51296962ull, 0x78b565548efd05adull}},
    {"prompt_echo", 0x6cd53d27b1b5cf14ull, 0x8ebde3fd1434c01full, {0x8a80270feff3f52cull, 0xf3a2ca28cc6203bcull, 0x47da1d0f74a899fcull, 0x78ae6e942b02e653ull}},
    {"prompt_long_echo", 0x609f88ca096cf6c6ull, 0xbb3e968f9ed1f0c1ull, {0x6236bb16eeece21aull, 0xac4aff3816ed5707ull, 0x57cf1689f01414feull, 0xe81b108cd165d745ull}},
    {"mailer_log", 0x64c1db8680dfa375ull, 0xc3b48a77e96ec95aull, {0x86c68f6e9ae12f90ull, 0xbd256dfbd89f3f16ull, 0x81429b55a8ce6247ull, 0x0ad33929e27cac50ull}},
    {"exit_banner", 0x3666f0f17e323ba6ull, 0x1aa4187f45afa238ull, {0x5b950ddd5ce811a8ull, 0xa82ec44f3d8ee6efull, 0x56d8b96d1427bd77ull, 0x43b8d81dd10f7828ull}},
};

class RecordedOutput : public testing::TestWithParam<Session> {};

TEST_P(RecordedOutput, SameScreensAndStreams) {
  const Session& session = GetParam();
  Recorded got{session.name, run_on_memory(session, false), run_on_memory(session, true), {}};
  std::string failures;
  for (std::size_t i = 0; i < std::size(profiles); ++i) got.wire[i] = run_on_profile(session, profiles[i], failures);
  EXPECT_EQ(failures, "");
  if (std::getenv("ZURORA_RECORD")) {
    std::printf("    {\"%s\", 0x%016llxull, 0x%016llxull, {", got.name, static_cast<unsigned long long>(got.frames),
                static_cast<unsigned long long>(got.stream));
    for (std::size_t i = 0; i < std::size(profiles); ++i)
      std::printf("%s0x%016llxull", i ? ", " : "", static_cast<unsigned long long>(got.wire[i]));
    std::printf("}},\n");
    return;
  }
  const Recorded* want = nullptr;
  for (const Recorded& r : recorded)
    if (std::string_view(r.name) == session.name) want = &r;
  ASSERT_NE(want, nullptr) << "nothing recorded for " << session.name;
  EXPECT_EQ(got.frames, want->frames) << "the frames on the in-memory display";
  EXPECT_EQ(got.stream, want->stream) << "the redirected stream";
  for (std::size_t i = 0; i < std::size(profiles); ++i)
    EXPECT_EQ(got.wire[i], want->wire[i]) << "the bytes sent through " << profiles[i].name;
}

std::string session_name(const testing::TestParamInfo<Session>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Sessions, RecordedOutput, testing::ValuesIn(sessions), session_name);

}  // namespace
