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

// A 64-bit FNV-1a hash: each byte is XORed in and the value then multiplied, wrapping modulo 2^64.
// The order of the calls counts, so the same parts added in another order give another digest.
struct Digest {
  std::uint64_t value = 14695981039346656037ull;
  void add(std::string_view bytes) {
    // The bytes are taken as unsigned because a signed char above 0x7F would be sign-extended and
    // change the upper bits too, making the digest depend on the platform.
    for (unsigned char b : bytes) value = (value ^ b) * 1099511628211ull;
  }
  // The comma keeps neighbouring numbers apart: 1 then 23 and 12 then 3 would otherwise both add
  // "123".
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
  // When this is not 0, script() presses that key at once and ignores the delay and the bytes.
  int scan = 0;
};

// One scripted run: files to write first, then the keys. The name is also the key into the
// recorded table, so a new session needs a row there under the same name.
struct Session {
  const char* name;
  std::vector<std::pair<const char*, std::string>> files;
  std::vector<Keys> keys;
  bool printer_missing = false;
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

// Numbered from 1, so lines(2, "hey") is "hey 1" and "hey 2", each ended by CR LF.
std::string lines(int count, const std::string& text) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += text + " " + std::to_string(i) + "\r\n";
  return out;
}

std::string caller_lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // A line is 65 columns and its CR LF, so it fits the buffer and takes one screen row. For i =
    // 76 it has the time 11:16, the number 632 and 18 minutes.
    char line[96];
    std::snprintf(line, sizeof line, "07-01-1996 %02d:%02d  Rick Jones %-5d Tulsa, OK     2400 bps  %2d min\r\n",
                  10 + i / 60, i % 60, 100 + i * 7, 1 + i % 59);
    out += line;
  }
  return out;
}

using namespace std::string_literals;

// The control_bytes text needs its s suffix: it contains a NUL, and a plain literal converted to
// std::string would end there.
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
    // The scan code is tested first because such entries also have a delay of 0 and no bytes, and
    // would otherwise be typed as an empty string.
    if (k.scan != 0) {
      keyboard.press(console::Key::extended(static_cast<std::uint8_t>(k.scan)));
    } else if (k.after_ms == 0) {
      keyboard.type(k.bytes);
    } else if (k.bytes.empty()) {
      // A delay without bytes only lets time pass, as the 2500 ms in menu_with_ticks do while the
      // menu is up.
      keyboard.pause(std::chrono::milliseconds(k.after_ms));
    } else {
      keyboard.type_after(std::chrono::milliseconds(k.after_ms), k.bytes);
    }
  }
}

// Colours are added as well as bytes, so a frame that differs only in its colours, or only in the
// cursor, changes the digest.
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
  // Nothing creates this name in the scratch directory, so opening the printer fails.
  if (session.printer_missing) s.use_printer(s.dir.path() + "/no-printer");
  s.keyboard.set_stream(redirected);
  s.display.set_stream(redirected);
  script(s.keyboard, session);
  Digest frames;
  // Set before the run so that the first frame is counted. All frames go into one digest, so an
  // extra, missing or reordered frame shows even when the last screen is the same.
  s.display.on_present = [&](const console::Screen& screen) { add_screen(frames, screen); };
  EXPECT_EQ(s.run(), 0);
  // Input and output are redirected together, and then only the stream counts; whatever the frame
  // digest holds is dropped.
  return redirected ? digest_of(s.display.stream_out) : frames.value;
}

struct Profile {
  const char* name;
  // A function and not a ready profile, so a missing terminfo entry throws inside the test that
  // needs it and not while the program's static data is set up.
  platform::TerminalProfile (*make)();
  bool vterm;
};

platform::TerminalProfile terminfo(const char* term) {
  auto p = platform::terminfo_profile(term, platform::Charset::utf8);
  if (!p) throw std::runtime_error(std::string("no terminfo entry ") + term);
  return *p;
}

// The order here is the order of the wire digests in each recorded row; moving an entry means
// moving its column there.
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
  // These are borrowed pointers. The strict terminals and the libvterm one are declared before the
  // display that uses them, so they are destroyed after it.
  for (const auto& t : strict) terminals.push_back(t.get());
  if (p.vterm) terminals.push_back(&vterm);

  support::ScratchDir dir;
  for (const auto& [name, content] : session.files) dir.write(name, content);
  support::FakeClocks clocks;
  // Keyboard and console share one set of clocks, so a scripted delay also moves the time by which
  // the console's ticks fall due.
  support::ScriptedKeyboard keyboard(clocks);
  script(keyboard, session);
  support::PlayedDisplay display(profile, terminals);
  console::Console console(display, keyboard, clocks);
  display.watch(console);
  support::PlayedInterpreter interpreter(display, false);
  // /dev/null accepts the print job and discards it, so a session with a printer prints without a
  // device.
  platform::LinuxPrinter printer(session.printer_missing ? dir.path() + "/no-printer" : "/dev/null",
                                 std::chrono::milliseconds(200));
  menu::Program program(console, interpreter, printer);
  EXPECT_EQ(menu::run(program), 0);
  // Called before the failures and the bytes sent are read, so that both cover the whole session.
  display.finish();
  // Appended and not assigned: one string gathers the mismatches of all profiles.
  failures += display.failures;
  return digest_of(display.wire);
}

struct Recorded {
  const char* name;
  // Equal values in two rows need not be a copying slip: line_too_long and file_notice have the
  // same frames and bytes sent, and differ only in their streams.
  std::uint64_t frames, stream;
  // Sized by the profiles table. After a profile is added, rows not yet recorded again hold 0 in
  // the new place and fail the comparison.
  std::uint64_t wire[std::size(profiles)];
};

// The frames and streams from the build before the change; the bytes sent
// are recorded again whenever what the renderer sends changes on purpose.
const Recorded recorded[] = {
    {"menu_with_ticks", 0x54ef741b77eee76full, 0x4b8687de4bf2ddedull, {0x20904946c65f2fe7ull, 0xff5d9aaffe9fb08full, 0x4d657282b9f7629full, 0x72df030b290e3613ull}},
    {"page_turns", 0x5d118af0cada9f89ull, 0x9a86e252e104fd25ull, {0x19f8ba33da4a0458ull, 0x42050391414354dfull, 0xe03694635912c37full, 0xd47ceb73a6794df0ull}},
    {"clock_over_a_page", 0x2177b27ad68fee5full, 0x7934f5f5dc0cafd1ull, {0x013c01b82eccae21ull, 0x4a51f67f88fa7b34ull, 0x7bb477b208801e8cull, 0xd9e143122b25030eull}},
    {"scroll_at_prompt", 0xc098f18514ede723ull, 0x702a602de969b375ull, {0xec9d292081868759ull, 0xe8b58f860f27edf8ull, 0x0d013dad5f484200ull, 0xcb5ec88fa2e6c551ull}},
    {"erase_both_answers", 0x01f4ed1c35a1a4b7ull, 0x99156c46ebfd7ec3ull, {0x6b68b0eb6fe954cbull, 0x955356a67a0eccffull, 0x9b2bd64220d690feull, 0xc2250ae5070ae389ull}},
    {"file_notice", 0x2ee437052ef97a84ull, 0x21ce69e9753e4dc3ull, {0x8e64b22f7dda4dd0ull, 0x0804b7f2d0aef39bull, 0x0c6034f9fc56ce11ull, 0xa5348837db81c486ull}},
    {"file_notice_ended_by_key", 0xf953f932f13b3974ull, 0x874b161664dba9ebull, {0x572c8283073da4bdull, 0xe37b47c8f1102e96ull, 0x6d91dcbc9e3ef835ull, 0x84b99f6714a15e96ull}},
    {"print_over_the_menu", 0x3d7f03e1c1ca43f4ull, 0xda9e01cb3d5cc3b8ull, {0xd21a6e583ee84e8full, 0xef2159ae79b5d640ull, 0x9e538f989429e81full, 0xf20ea2aaa0a88db7ull}},
    {"printer_notice", 0x0cf55a2976395728ull, 0x4d782d57db7d2da4ull, {0xcd42ebbbb4deb185ull, 0x3d078a844bd57aafull, 0x710e784d467042edull, 0x9a54173bf458323full}},
    {"form_feeds", 0x7f385b181d3cf2b8ull, 0x569be72d5655621cull, {0xec572e799cf74511ull, 0x2ff38241ef06af6eull, 0xffb17acae59027c0ull, 0x43f83dc5bc6d7e80ull}},
    {"long_lines", 0xbe8e962cd6f7e9a9ull, 0xa0e1a334fb4287e4ull, {0x4bda34258e606028ull, 0x42471621e4c48004ull, 0x143000df9e221fe8ull, 0xa6afd1be7d73874full}},
    {"line_too_long", 0x2ee437052ef97a84ull, 0xab2e2428a5264185ull, {0x8e64b22f7dda4dd0ull, 0x0804b7f2d0aef39bull, 0x0c6034f9fc56ce11ull, 0xa5348837db81c486ull}},
    {"control_bytes", 0x9398df47a4ffb901ull, 0xeac09948c3d373e3ull, {0xb517413ef41ecb65ull, 0xc48edcc8dda33fa1ull, 0xfa2a1cd716a391c1ull, 0x81aabfc7896a4933ull}},
    {"prompt_echo", 0x6cd53d27b1b5cf14ull, 0x8ebde3fd1434c01full, {0xfa72033b672249d4ull, 0x0811832376efb45full, 0x4e6a2b582795e2e6ull, 0x306b7b6112bc4365ull}},
    {"prompt_long_echo", 0x609f88ca096cf6c6ull, 0xbb3e968f9ed1f0c1ull, {0xd5b52ec95be059e0ull, 0xd016c2eed0700eacull, 0x2626f674902af0e6ull, 0x906eb035abd6f863ull}},
    {"mailer_log", 0x64c1db8680dfa375ull, 0xc3b48a77e96ec95aull, {0xd9953c8a41633b49ull, 0xe11fb5bdb558b7fcull, 0xefb11055860a3802ull, 0xf175e74b34ea06d6ull}},
    {"exit_banner", 0x3666f0f17e323ba6ull, 0x1aa4187f45afa238ull, {0x462254f76397d873ull, 0x68ebbef9aed3a3d5ull, 0x094408054f998208ull, 0x6b1ce8f7718d910eull}},
};

class RecordedOutput : public testing::TestWithParam<Session> {};

TEST_P(RecordedOutput, SameScreensAndStreams) {
  const Session& session = GetParam();
  // Each way of running builds its own board, so nothing one run does to the files reaches the
  // next.
  Recorded got{session.name, run_on_memory(session, false), run_on_memory(session, true), {}};
  std::string failures;
  for (std::size_t i = 0; i < std::size(profiles); ++i) got.wire[i] = run_on_profile(session, profiles[i], failures);
  // Checked before the recording branch, so a terminal that disagrees with the model fails the
  // test even when digests are only printed.
  EXPECT_EQ(failures, "");
  // The variable only has to exist; its value is not looked at.
  if (std::getenv("ZURORA_RECORD")) {
    // Printed in the form of a row of the recorded table, ready to replace the old one. The casts
    // are needed because std::uint64_t may be unsigned long, which does not match %llx.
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
  // An ASSERT, since the lines below read through the pointer.
  ASSERT_NE(want, nullptr) << "nothing recorded for " << session.name;
  EXPECT_EQ(got.frames, want->frames) << "the frames on the in-memory display";
  EXPECT_EQ(got.stream, want->stream) << "the redirected stream";
  for (std::size_t i = 0; i < std::size(profiles); ++i)
    EXPECT_EQ(got.wire[i], want->wire[i]) << "the bytes sent through " << profiles[i].name;
}

// GoogleTest builds the test's name from this, so session names must be unique and hold only
// letters, digits and underscores.
std::string session_name(const testing::TestParamInfo<Session>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Sessions, RecordedOutput, testing::ValuesIn(sessions), session_name);

}  // namespace
