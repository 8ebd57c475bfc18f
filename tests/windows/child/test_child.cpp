// A stand-in interpreter for the Windows tests, run as COMSPEC: it writes
// what it was given (its command line, the printer handle named to it, the
// kind of its standard input) to the file ZURORA_TEST_RECORD names, then
// does what the line after "/C" asks:
//   exit N       ends with status N
//   spawn        starts a copy of itself that sleeps, writes its process id
//                to the record, and ends at once
//   print TEXT   writes TEXT to the printer handle handed down
//   say TEXT     writes TEXT to its standard output and "err" to its error
//   wait         writes its own process id to the record and sleeps 30 s
// Run as "zurora_test_child clscheck <interpreter> <record>" inside a
// console of its own, it fills the window with coloured text, has the
// interpreter run CLS there, and records what the window shows afterwards:
// the cells that are not a blank in grey on black, and the cursor.
// Run as "zurora_test_child interrupt <record>" inside a console of its
// own, it runs itself as the interpreter, which sends a Ctrl-C to the
// console's programs, and records how each run went.
// Run as "zurora_test_child keyorder <record>" inside a console of its own,
// it puts keys in the console's input, has a Ctrl-C sent to the console's
// programs while they wait, puts more keys after it, and records the keys
// the program's keyboard gives, in order.
// shellapi.h takes its types from windows.h.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "windows/console_control.h"
#include "windows/console_keyboard.h"
#include "windows/process_interpreter.h"
#include "windows/system_clocks.h"

namespace {

std::string narrow(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

void record(const std::string& text) {
  const char* path = std::getenv("ZURORA_TEST_RECORD");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

int interpreter(const std::string& line) {
  const char* handle = std::getenv("ZURORA_PRINTER_HANDLE");
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char byte = 0;
  DWORD got = 0;
  const bool input_empty = ReadFile(input, &byte, 1, &got, nullptr) && got == 0;
  record("line=" + narrow(GetCommandLineW()) + "\nhandle=" + (handle ? handle : "none") +
         "\ninput=" + (input_empty ? "empty" : "other") + "\n");
  if (line.starts_with("exit ")) return std::atoi(line.c_str() + 5);
  if (line == "spawn") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
      return 2;
    record("spawned=" + std::to_string(started.dwProcessId) + "\n");
    return 0;
  }
  if (line.starts_with("print ")) {
    const HANDLE printer =
        reinterpret_cast<HANDLE>(std::strtoull(handle ? handle : "0", nullptr, 10));
    DWORD written = 0;
    return WriteFile(printer, line.data() + 6, static_cast<DWORD>(line.size() - 6), &written,
                     nullptr)
               ? 0
               : 4;
  }
  if (line == "ctrlc") {
    // The Ctrl-C reaches every program of the console; this one lets it
    // pass and goes on long enough for the others to have noted it.
    SetConsoleCtrlHandler(nullptr, TRUE);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    Sleep(1000);
    return 0;
  }
  // The status the system's handler ends a program with on a Ctrl-C.
  if (line == "ended by ctrl-c") return static_cast<int>(STATUS_CONTROL_C_EXIT);
  if (line == "wait") {
    record("pid=" + std::to_string(GetCurrentProcessId()) + "\n");
    Sleep(30000);
    return 0;
  }
  if (line.starts_with("say ")) {
    std::fputs(line.c_str() + 4, stdout);
    std::fputs("err", stderr);
    return 0;
  }
  return 0;
}

int cls_check(const std::wstring& interpreter, const std::string& report) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return 3;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1,
            columns = info.srWindow.Right - info.srWindow.Left + 1;
  DWORD done = 0;
  for (int r = 0; r < rows; ++r) {
    const COORD at{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + r)};
    FillConsoleOutputCharacterW(out, L'#', static_cast<DWORD>(columns), at, &done);
    FillConsoleOutputAttribute(out, 0x1E, static_cast<DWORD>(columns), at, &done);
  }
  SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(info.srWindow.Left + 9),
                                      static_cast<SHORT>(info.srWindow.Top + 4)});
  SetConsoleTextAttribute(out, 0x1E);

  std::wstring command = L"\"" + interpreter + L"\" /C CLS";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = startup.hStdError = out;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(interpreter.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &started))
    return 4;
  WaitForSingleObject(started.hProcess, 10000);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);

  std::string text = "status=" + std::to_string(status) + "\n";
  GetConsoleScreenBufferInfo(out, &info);
  int left = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const COORD at{static_cast<SHORT>(info.srWindow.Left + c),
                     static_cast<SHORT>(info.srWindow.Top + r)};
      wchar_t ch = 0;
      WORD attribute = 0;
      ReadConsoleOutputCharacterW(out, &ch, 1, at, &done);
      ReadConsoleOutputAttribute(out, &attribute, 1, at, &done);
      if (ch != L' ' || (attribute & 0xFF) != 0x07) ++left;
    }
  }
  text += "left=" + std::to_string(left) +
          "\ncursor=" + std::to_string(info.dwCursorPosition.Y - info.srWindow.Top + 1) + "," +
          std::to_string(info.dwCursorPosition.X - info.srWindow.Left + 1) + "\n";
  if (FILE* f = std::fopen(report.c_str(), "wb")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  return 0;
}

int interrupt(const std::string& report) {
  platform::control::install();
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SetEnvironmentVariableW(L"COMSPEC", self);
  SetEnvironmentVariableW(L"ZURORA_TEST_RECORD", nullptr);
  platform::ProcessInterpreter interpreter(narrow(self), std::nullopt);
  std::string text;
  for (const char* line : {"ctrlc", "ended by ctrl-c", "exit 0", "exit 3"}) {
    const console::RunOutcome outcome = interpreter.run(line, false);
    text += std::string(line) + (outcome.interrupted ? ": interrupted\n" : ": not interrupted\n");
  }
  if (FILE* f = std::fopen(report.c_str(), "wb")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  return 0;
}

// A key typed on the console: its press and its release.
void type(HANDLE input, char c) {
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = static_cast<WORD>(c - 'a' + 'A');
    key.uChar.UnicodeChar = static_cast<WCHAR>(c);
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records, 2, &written);
}

int key_order(const std::string& report) {
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return 3;
  platform::control::install();
  platform::SystemClocks clocks;
  platform::ConsoleKeyboard keyboard(input, clocks);
  std::deque<console::Key> keys;
  // The handler runs on a thread of its own: it has noted the Ctrl-C once
  // it wakes the keyboard.
  const auto ctrl_c = [] {
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    WaitForSingleObject(platform::control::wake_event(), 5000);
  };
  const auto take = [&](std::size_t count) {
    const auto deadline = clocks.monotonic() + std::chrono::seconds(3);
    while (keys.size() < count && clocks.monotonic() < deadline)
      keyboard.wait(keys, clocks.monotonic() + std::chrono::milliseconds(50));
  };
  // Typed before the Ctrl-C, and still waiting when it comes; then one
  // with nothing waiting.
  type(input, 'a');
  type(input, 'b');
  ctrl_c();
  type(input, 'c');
  take(4);
  ctrl_c();
  type(input, 'd');
  take(6);
  std::string text;
  for (const console::Key& key : keys) {
    if (!text.empty()) text += ' ';
    text += key == console::Key::character(3) ? std::string("^C") : key.text();
  }
  if (FILE* f = std::fopen(report.c_str(), "wb")) {
    std::fputs((text + "\n").c_str(), f);
    std::fclose(f);
  }
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring first = count > 1 ? args[1] : L"";
  if (first == L"sleep") {
    Sleep(30000);
    return 0;
  }
  if (first == L"clscheck" && count == 4) return cls_check(args[2], narrow(args[3]));
  if (first == L"keyorder" && count == 3) return key_order(narrow(args[2]));
  if (first == L"interrupt" && count == 3) return interrupt(narrow(args[2]));
  // The line after "/C " as it was given, untouched by any splitting.
  const std::wstring whole = GetCommandLineW();
  const auto at = whole.find(L" /C ");
  return interpreter(at == std::wstring::npos ? std::string() : narrow(whole.substr(at + 4)));
}
