// Every screen and every stream of a set of sessions, compared with what
// the program produced before its screen model kept a damage record and
// before redirected output bypassed the model (recorded from that build).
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
#include "platform/printer_device.h"
#include "platform/terminal_profile.h"
#include "support/board.h"
#include "support/played_display.h"
#include "support/strict_terminal.h"
#include "support/vterm_terminal.h"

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
  platform::TerminalProfile (*make)();
  bool vterm;
};

platform::TerminalProfile terminfo(const char* term) {
  auto p = platform::terminfo_profile(term, platform::Charset::utf8);
  if (!p) throw std::runtime_error(std::string("no terminfo entry ") + term);
  return *p;
}

const Profile profiles[] = {
    {"xterm-256color", [] { return terminfo("xterm-256color"); }, true},
    {"screen", [] { return terminfo("screen"); }, false},
    {"ansi-bbs", [] { return platform::ansi_bbs_profile(platform::Charset::cp437); }, false},
    {"conservative", [] { return platform::conservative_profile(platform::Charset::utf8); }, false},
};

// The session drawn through a profile: the digest of the bytes sent; what
// a terminal showed that the model did not goes to `failures`.
std::uint64_t run_on_profile(const Session& session, const Profile& p, std::string& failures) {
  const platform::TerminalProfile profile = p.make();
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
    {"menu_with_ticks", 0x54ef741b77eee76full, 0x4b8687de4bf2ddedull, {0xf31a3b4d650a4dfaull, 0xe77c67f26683c309ull, 0x75905a5f8575c4a6ull, 0x01eac30fe0bd6bddull}},
    {"page_turns", 0x5d118af0cada9f89ull, 0x9a86e252e104fd25ull, {0xce0c3132530bb025ull, 0x2d08f58d904f89f2ull, 0x0fd6b27537c373b6ull, 0xa1d47874bdde8939ull}},
    {"clock_over_a_page", 0x2177b27ad68fee5full, 0x7934f5f5dc0cafd1ull, {0xdfaab89b17154b71ull, 0x84a0077ece1ba146ull, 0x64740a5237327978ull, 0xcca3ff27cdc936f0ull}},
    {"scroll_at_prompt", 0xc098f18514ede723ull, 0x702a602de969b375ull, {0xaf2be29fa36a0a96ull, 0xfc01676f8ebcc3b6ull, 0x096502053564dc6full, 0xae43c31ab313682bull}},
    {"erase_both_answers", 0x01f4ed1c35a1a4b7ull, 0x99156c46ebfd7ec3ull, {0x83964bb0722d29b9ull, 0x426b8ea0ebf12482ull, 0xe7fb306d3ba7b2d6ull, 0xd2fd744b738a3b70ull}},
    {"file_notice", 0x2ee437052ef97a84ull, 0x21ce69e9753e4dc3ull, {0xb31f1a8724431550ull, 0x7f28d96f5c8afcf4ull, 0xd5bcf57f39d709e7ull, 0xd3766482d3c922cbull}},
    {"file_notice_ended_by_key", 0xf953f932f13b3974ull, 0x874b161664dba9ebull, {0x9a455259d2311a8dull, 0x5785ab56fa87b97dull, 0x8984c6098573852bull, 0x95a6e8b7556e33adull}},
    {"print_over_the_menu", 0x3d7f03e1c1ca43f4ull, 0xda9e01cb3d5cc3b8ull, {0x4a111d119ba03826ull, 0x1c91a2bc60ae86ceull, 0x08a9d1d22d2892ceull, 0x37181697b0e29d11ull}},
    {"printer_notice", 0x0cf55a2976395728ull, 0x4d782d57db7d2da4ull, {0x4e1336012488c303ull, 0x998343f277c507b7ull, 0x6ffee78f1ffa9a6dull, 0x82d649a34e1c7681ull}},
    {"form_feeds", 0x7f385b181d3cf2b8ull, 0x569be72d5655621cull, {0x6c03b198c3d95436ull, 0xd90579eecee58625ull, 0xaf537ade3f22885full, 0xc0604e47ab1306a9ull}},
    {"long_lines", 0xbe8e962cd6f7e9a9ull, 0xa0e1a334fb4287e4ull, {0xafde402cb29e5047ull, 0xa3a9600a384e502full, 0xd4e4a5615ab6632bull, 0x1c34e0fd4602136aull}},
    {"line_too_long", 0x2ee437052ef97a84ull, 0xab2e2428a5264185ull, {0xb31f1a8724431550ull, 0x7f28d96f5c8afcf4ull, 0xd5bcf57f39d709e7ull, 0xd3766482d3c922cbull}},
    {"control_bytes", 0x9398df47a4ffb901ull, 0xeac09948c3d373e3ull, {0x55c5d3068da415e1ull, 0xc886212fcad07d42ull, 0x1f1cff9c8f1bd04full, 0x530c869194823b0cull}},
    {"prompt_echo", 0x6cd53d27b1b5cf14ull, 0x8ebde3fd1434c01full, {0xa97431e894cd2e83ull, 0x2b8316899d4d6e7eull, 0x60b436ca2d8fa9ebull, 0xe33b0efd11a3d494ull}},
    {"prompt_long_echo", 0x609f88ca096cf6c6ull, 0xbb3e968f9ed1f0c1ull, {0xcad8fdb39f7084dfull, 0x49219f80aade38f9ull, 0x09fb8a1894cb4f23ull, 0xc0c451c921672e22ull}},
    {"mailer_log", 0x64c1db8680dfa375ull, 0xc3b48a77e96ec95aull, {0xc9065be5ebd11219ull, 0x12d89f7d8d26484dull, 0x30088b0251ca3926ull, 0x91df02f1838d461full}},
    {"exit_banner", 0x3666f0f17e323ba6ull, 0x1aa4187f45afa238ull, {0xa4f98343c7185c92ull, 0x693ee1400ed3a5c7ull, 0x1e7aea6c8c829a55ull, 0x3be14ddb72c5e308ull}},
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
