// Every screen and every stream of a set of sessions, compared with what
// the program produced before. Each session runs three ways: on the
// in-memory display (a digest of what it showed at every wait that blocked,
// and of every frame presented: each row's bytes and colours, the cursor
// and its shape), with standard input and output redirected (a digest of
// the stream), and drawn through terminal profiles onto the strict
// terminals and libvterm (which must show the model cell by cell after
// every frame; the digest of the bytes sent is recorded too).
//
// The screens at the waits and the streams are as the program made them
// before its screen model kept a damage record, before redirected output
// bypassed the model and before frames went out only before the waits that
// block: they must not change. The frames and the bytes sent are recorded
// again when how the program draws changes on purpose (the screens that
// keys typed ahead pass are no longer sent, nor the one a "cls" clears).
//
// ZURORA_RECORD=1 prints the table's digests instead of comparing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu/command_loop.h"
#include "posix/printer_device.h"
#include "posix/terminfo_profile.h"
#include "program/program.h"
#include "support/board.h"
#include "support/posix/played_display.h"
#include "support/posix/vterm_terminal.h"
#include "support/strict_terminal.h"
#include "terminal/terminal_profile.h"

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
    std::snprintf(line, sizeof line,
                  "07-01-1996 %02d:%02d  Rick Jones %-5d Tulsa, OK     2400 bps  %2d min\r\n",
                  10 + i / 60, i % 60, 100 + i * 7, 1 + i % 59);
    out += line;
  }
  return out;
}

using namespace std::string_literals;

const Session sessions[] = {
    {"menu_with_ticks", {}, {{2500, ""}, {1200, "x"}}},
    {"page_turns", {{"callers.log", caller_lines(77)}}, {{0, "d\r\r\r\r"}}},
    {"clock_over_a_page",
     {{"callers.log", caller_lines(50)}},
     {{0, "d"}, {1500, "\r"}, {2200, "\r"}, {300, "\r"}}},
    {"scroll_at_prompt", {{"heysysop.log", lines(19, "hey")}}, {{0, "cy\r"}}},
    {"erase_both_answers", {{"heysysop.log", lines(3, "hey")}}, {{0, "cy\ry\r"}}},
    {"file_notice", {}, {{0, "a"}, {3000, "x"}}},
    {"file_notice_ended_by_key", {}, {{0, "a"}, {200, "z"}, {1500, "x"}}},
    {"print_over_the_menu", {{"qvpurged.usr", lines(3, "purged")}}, {{0, "e"}, {1500, "x"}}},
    {"printer_notice", {{"qvpurged.usr", lines(3, "purged")}}, {{0, "e"}, {2000, "x"}}, true},
    {"form_feeds",
     {{"qvnewu.rep", "before\r\nab\fcd\r\n\f\f\fx\r\n" + lines(5, "after") + "tail\fend\r\n" +
                         lines(30, "more")}},
     {{0, "b\r\r"}}},
    {"long_lines",
     {{"callers.log", std::string(79, 'a') + "\r\n" + std::string(80, 'b') + "\r\n" +
                          std::string(81, 'c') + "\r\n" + std::string(300, 'd') + "\r\n" +
                          std::string(2000, 'e') + "\r\n" + lines(25, "short")}},
     {{0, "d\r\r"}}},
    {"line_too_long",
     {{"callers.log", lines(3, "ok") + std::string(32767, 'f') + "\r\n"}},
     {{0, "d"}, {3000, "x"}}},
    {"control_bytes",
     {{"heysysop.log",
       "\ttab\r\nbell\a!\r\nvt\vhome\r\nright\x1cleft\x1dup\x1e"
       "down\x1f.\r\nesc\x1b[2Jglyph\r\nnul\0in\r\nlf\nonly\nline\r\nlf\n\rcr\r\nlone\rcr\r\n"
       "t\ta\tb\ts\r\n"s +
           std::string(75, 'x') + "\ttab at 76\r\nstop\x1a never read\r\n"}},
     {{0, "c\r"}}},
    {"prompt_echo",
     {{"heysysop.log", lines(23, "hey")}},
     {{0, "chello\b\bXY"},
      {0, "", 0x4b},
      {0, "", 0x4b},
      {0, "!", 0},
      {0, "", 0x52},
      {0, "ab\r"},
      {0, "no way\r"}}},
    {"prompt_long_echo",
     {{"heysysop.log", lines(21, "hey")}},
     {{0, "c"}, {0, std::string(100, 'w') + "\r"}}},
    {"mailer_log",
     {{"zurora.cfg", "MAILER.LOG\r\n"}, {"mailer.log", lines(30, "mail")}},
     {{0, "i\r"}, {1100, "n\r"}}},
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

struct MemoryDigests {
  std::uint64_t waits, frames;
};

// The session on the in-memory display: the digests of what it showed at
// every wait that blocked, and of every frame.
MemoryDigests run_on_memory(const Session& session) {
  support::Scenario s;
  for (const auto& [name, content] : session.files) s.dir.write(name, content);
  if (session.printer_missing) s.use_printer(s.dir.path() + "/no-printer");
  script(s.keyboard, session);
  Digest waits, frames;
  s.keyboard.on_block = [&] { add_screen(waits, s.display.shown); };
  s.display.on_present = [&](const console::Screen& screen) { add_screen(frames, screen); };
  EXPECT_EQ(s.run(), 0);
  return {waits.value, frames.value};
}

// The session with standard input and output redirected: the digest of the stream.
std::uint64_t run_redirected(const Session& session) {
  support::Scenario s;
  for (const auto& [name, content] : session.files) s.dir.write(name, content);
  if (session.printer_missing) s.use_printer(s.dir.path() + "/no-printer");
  s.keyboard.set_stream(true);
  s.display.set_stream(true);
  script(s.keyboard, session);
  EXPECT_EQ(s.run(), 0);
  return digest_of(s.display.stream_out);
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
  program::Program program(console, interpreter, printer);
  EXPECT_EQ(menu::run(program), 0);
  display.finish();
  failures += display.failures;
  return digest_of(display.wire);
}

struct Recorded {
  const char* name;
  std::uint64_t waits, frames, stream;
  std::uint64_t wire[std::size(profiles)];
};

const Recorded recorded[] = {
    {"menu_with_ticks",
     0x205fc5ebfa4cf0b7ull,
     0x0ec395fa3ac34ae7ull,
     0x4b8687de4bf2ddedull,
     {0x4f88f1148a75761dull, 0xb39179910cd20ed5ull, 0x6d6b1209d36b6b70ull, 0x3c8374e775daac0bull}},
    {"page_turns",
     0x1449b90bf091a4abull,
     0x4723295fe762d165ull,
     0x9a86e252e104fd25ull,
     {0xd97535e90ace5c26ull, 0x2183d31c6a7913c3ull, 0x7c5b4a67237cebf4ull, 0x731851477da11db8ull}},
    {"clock_over_a_page",
     0x6c21cdea98bfefeeull,
     0x13c891c3ef924ce2ull,
     0x7934f5f5dc0cafd1ull,
     {0x23077c4866bddb61ull, 0x17d44529883b3ac1ull, 0xdc11cd0d58e1f410ull, 0x64f2bb07b3b30912ull}},
    {"scroll_at_prompt",
     0x553da069b4b29c5bull,
     0x064baab9acf8ff44ull,
     0x702a602de969b375ull,
     {0xf4f8dcb902e82412ull, 0x052c73b82ad148c6ull, 0x64f577b90a73a08cull, 0x3b0202756ee5aa69ull}},
    {"erase_both_answers",
     0x1449b90bf091a4abull,
     0x4723295fe762d165ull,
     0x99156c46ebfd7ec3ull,
     {0xd97535e90ace5c26ull, 0x2183d31c6a7913c3ull, 0x7c5b4a67237cebf4ull, 0x731851477da11db8ull}},
    {"file_notice",
     0x7ba9f26a68473e39ull,
     0xdbd27f6eab6bc4abull,
     0x21ce69e9753e4dc3ull,
     {0x77ccb2e08f4ce4cfull, 0x9722de6c53fcbab8ull, 0x9a2e4549028f5d42ull, 0x06a76b769ec202ffull}},
    {"file_notice_ended_by_key",
     0x3c6ad06789630edeull,
     0xab39622efc4360bbull,
     0x874b161664dba9ebull,
     {0x0fb6204e6b6bfe60ull, 0xfebf63669a733105ull, 0xd84cc5b22b013b00ull, 0x4d7f86439e813819ull}},
    {"print_over_the_menu",
     0xcf3d983b3b361cf0ull,
     0x281c7432e486153cull,
     0xda9e01cb3d5cc3b8ull,
     {0x484a68a652c9e4f8ull, 0xf07df024e8587d9eull, 0x11ad3e64f5c44ed2ull, 0xeb0cc2b8930f967full}},
    {"printer_notice",
     0xbd4cf50c3ea1af64ull,
     0x86a0209c950250b1ull,
     0x4d782d57db7d2da4ull,
     {0xf3d65afac0b4289bull, 0x04f308e6157c4535ull, 0x0b730b44a66ffcc6ull, 0x1cfe5896c6930327ull}},
    {"form_feeds",
     0x1449b90bf091a4abull,
     0x4723295fe762d165ull,
     0x569be72d5655621cull,
     {0xd97535e90ace5c26ull, 0x2183d31c6a7913c3ull, 0x7c5b4a67237cebf4ull, 0x731851477da11db8ull}},
    {"long_lines",
     0x1449b90bf091a4abull,
     0x4723295fe762d165ull,
     0xa0e1a334fb4287e4ull,
     {0xd97535e90ace5c26ull, 0x2183d31c6a7913c3ull, 0x7c5b4a67237cebf4ull, 0x731851477da11db8ull}},
    {"line_too_long",
     0x7ba9f26a68473e39ull,
     0xdbd27f6eab6bc4abull,
     0xab2e2428a5264185ull,
     {0x77ccb2e08f4ce4cfull, 0x9722de6c53fcbab8ull, 0x9a2e4549028f5d42ull, 0x06a76b769ec202ffull}},
    {"control_bytes",
     0x1449b90bf091a4abull,
     0x4723295fe762d165ull,
     0xeac09948c3d373e3ull,
     {0x465fbd9e605bf651ull, 0xa54000d43387cce2ull, 0xea54b5c938b63f7bull, 0x55dbb841aab0b19full}},
    {"prompt_echo",
     0x0bcccc644c9f19f6ull,
     0x6f311d8a1eee7f48ull,
     0x8ebde3fd1434c01full,
     {0xd7ec142d0497f199ull, 0xb7d82514a1912d2bull, 0xf60bcd3d2a9f0702ull, 0x192a3ac8f836672dull}},
    {"prompt_long_echo",
     0xec3503ee9f9b1780ull,
     0x979af3655b3ea78cull,
     0xbb3e968f9ed1f0c1ull,
     {0xa3a6686df97e974eull, 0x0f5e635748130d6cull, 0x5ecf39ce3b4fee5cull, 0x4ee7c0d7d7c76451ull}},
    {"mailer_log",
     0xe7af8566fd8f663aull,
     0x74f1f41fd3fed6d2ull,
     0xc3b48a77e96ec95aull,
     {0xdd208d3dc804508bull, 0x57987350b96a83edull, 0x59c36d50d0a4f04cull, 0x737e7816dd7a2740ull}},
    {"exit_banner",
     0xcbf29ce484222325ull,
     0x6490b0a7b54960c1ull,
     0x1aa4187f45afa238ull,
     {0x77547b08d6a8dac7ull, 0x5443ae304dfde684ull, 0x931504de9d2e89d7ull, 0xfdff47e072bf2ee7ull}},
};

class RecordedOutput : public testing::TestWithParam<Session> {};

TEST_P(RecordedOutput, SameScreensAndStreams) {
  const Session& session = GetParam();
  const MemoryDigests memory = run_on_memory(session);
  Recorded got{session.name, memory.waits, memory.frames, run_redirected(session), {}};
  std::string failures;
  for (std::size_t i = 0; i < std::size(profiles); ++i)
    got.wire[i] = run_on_profile(session, profiles[i], failures);
  EXPECT_EQ(failures, "");
  if (std::getenv("ZURORA_RECORD")) {
    std::printf("    {\"%s\", 0x%016llxull, 0x%016llxull, 0x%016llxull, {", got.name,
                static_cast<unsigned long long>(got.waits),
                static_cast<unsigned long long>(got.frames),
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
  EXPECT_EQ(got.waits, want->waits) << "the screens at the waits that blocked";
  EXPECT_EQ(got.frames, want->frames) << "the frames on the in-memory display";
  EXPECT_EQ(got.stream, want->stream) << "the redirected stream";
  for (std::size_t i = 0; i < std::size(profiles); ++i)
    EXPECT_EQ(got.wire[i], want->wire[i]) << "the bytes sent through " << profiles[i].name;
}

std::string session_name(const testing::TestParamInfo<Session>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Sessions, RecordedOutput, testing::ValuesIn(sessions), session_name);

}  // namespace
