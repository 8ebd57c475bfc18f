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
  support::StrictTerminal::Quirks quirks;
  quirks.erase_all_homes = profile.name == "ansi-bbs";
  support::StrictTerminal strict(profile, quirks);
  support::VtermTerminal vterm;
  std::vector<support::TestTerminal*> terminals = {&strict};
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

// Recorded after the bundled interpreter's "cls" came to be known as drawn.
const Recorded recorded[] = {
    {"menu_with_ticks", 0x54ef741b77eee76full, 0x4b8687de4bf2ddedull, {0xcf1054067522413eull, 0xaf82ccf30c15cfd6ull, 0x52ad8ef50670ad94ull, 0x0012dfd78e81fce2ull}},
    {"page_turns", 0x5d118af0cada9f89ull, 0x9a86e252e104fd25ull, {0x8bef1700c9df65b2ull, 0x43a41c8d70a50930ull, 0xdfe94a70b59e9c82ull, 0xc60fe41c84ef1631ull}},
    {"clock_over_a_page", 0x2177b27ad68fee5full, 0x7934f5f5dc0cafd1ull, {0x44760e2e1c3dbdaeull, 0x6f4a41460ca1d388ull, 0x4f5403bc5ed47861ull, 0x089663c0e5dd3afdull}},
    {"scroll_at_prompt", 0xc098f18514ede723ull, 0x702a602de969b375ull, {0x16d2a88d2e1d4d47ull, 0xdb2ffc3d30716ffcull, 0x4d4bef3bbfc61448ull, 0xfd89ebdf3a4815a0ull}},
    {"erase_both_answers", 0x01f4ed1c35a1a4b7ull, 0x99156c46ebfd7ec3ull, {0xdff1625806a0f25bull, 0x4256994dc2bd59e1ull, 0xe5f7f16313495d8full, 0x69864a8d944edb35ull}},
    {"file_notice", 0x2ee437052ef97a84ull, 0x21ce69e9753e4dc3ull, {0xb63cbbff38ff49e0ull, 0xe1e800b4e1988c54ull, 0x8226e7996456de87ull, 0xe213c9df5fd6c566ull}},
    {"file_notice_ended_by_key", 0xf953f932f13b3974ull, 0x874b161664dba9ebull, {0x007cbb77790cf627ull, 0xefbf1d6abc25f993ull, 0x9470dfff3e5c5568ull, 0x634927ece447714aull}},
    {"print_over_the_menu", 0x3d7f03e1c1ca43f4ull, 0xda9e01cb3d5cc3b8ull, {0x9db707b6f772764aull, 0xe6c9ba712aec1afbull, 0xaa85c52823810bbbull, 0x36e16610c1f2146cull}},
    {"printer_notice", 0x0cf55a2976395728ull, 0x4d782d57db7d2da4ull, {0x44e9bb61e7a85901ull, 0x47cbeb2ff6f45e64ull, 0x0eed00992fa41e9dull, 0x50ef379a9ed2a895ull}},
    {"form_feeds", 0x7f385b181d3cf2b8ull, 0x569be72d5655621cull, {0x7717cca80a7381f2ull, 0xab5b03fb9d3c3338ull, 0x81b73d1171906226ull, 0x5c33b4e442191d03ull}},
    {"long_lines", 0xbe8e962cd6f7e9a9ull, 0xa0e1a334fb4287e4ull, {0x2c16cb04a124e95dull, 0x84601c167f945c80ull, 0xb284c20f5460b6e7ull, 0x8d53ea84273f8c5cull}},
    {"line_too_long", 0x2ee437052ef97a84ull, 0xab2e2428a5264185ull, {0xb63cbbff38ff49e0ull, 0xe1e800b4e1988c54ull, 0x8226e7996456de87ull, 0xe213c9df5fd6c566ull}},
    {"control_bytes", 0x9398df47a4ffb901ull, 0xeac09948c3d373e3ull, {0x306c51edb95e4a2bull, 0xdfa37aabe7d0e087ull, 0x14f95e7ffa39db64ull, 0xf6ebef579f14bed3ull}},
    {"prompt_echo", 0x6cd53d27b1b5cf14ull, 0x8ebde3fd1434c01full, {0x8e46ac290ebe0808ull, 0xf3a2ca28cc6203bcull, 0x163f76fc42b9e0f6ull, 0xc86830169dc77ad8ull}},
    {"prompt_long_echo", 0x609f88ca096cf6c6ull, 0xbb3e968f9ed1f0c1ull, {0xc555b654936da0daull, 0xac4aff3816ed5707ull, 0x73aa0888d67d9cd6ull, 0xe81b108cd165d745ull}},
    {"mailer_log", 0x64c1db8680dfa375ull, 0xc3b48a77e96ec95aull, {0xff62e3df2485e69full, 0xbd256dfbd89f3f16ull, 0xcb289278984f5267ull, 0x7967e4cc391d5985ull}},
    {"exit_banner", 0x3666f0f17e323ba6ull, 0x1aa4187f45afa238ull, {0x0eb8ce5a5df97d66ull, 0x4a8c1ff6722599f4ull, 0x59ec6ddb52085484ull, 0x62b1a15f388b1c1full}},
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
