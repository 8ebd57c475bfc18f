/*
 * Remembers the console's mode, colours and cursor look when constructed and puts them back when
 * destroyed. Between the two, mode_ holds the mode the program draws in, so that lend() and
 * take_back() can switch between it and the saved one around another program's run.
 */
#include "windows/console_output.h"

#include <string>

namespace platform {

ConsoleOutput::ConsoleOutput(HANDLE output) : output_(output) {
  have_mode_ = GetConsoleMode(output_, &saved_mode_) != 0;
  // Until the virtual terminal mode is granted, take_back() sets the mode the console had.
  mode_ = saved_mode_;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  have_screen_ = GetConsoleScreenBufferInfo(output_, &info) != 0;
  if (have_screen_) saved_attributes_ = info.wAttributes;
  GetConsoleCursorInfo(output_, &saved_cursor_);
}

ConsoleOutput::~ConsoleOutput() {
  lend();
  if (have_screen_) SetConsoleTextAttribute(output_, saved_attributes_);
  // A real cursor size is 1 to 100; 0 means the look was never read.
  if (saved_cursor_.dwSize != 0) SetConsoleCursorInfo(output_, &saved_cursor_);
}

bool ConsoleOutput::use_virtual_terminal() {
  if (!have_mode_) return false;
  // A line feed moves down only, as the renderer expects of it.
  const DWORD wanted = saved_mode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                       DISABLE_NEWLINE_AUTO_RETURN;
  if (!SetConsoleMode(output_, wanted)) return false;
  // Kept only once the console has accepted it, so take_back() never asks for a refused mode.
  mode_ = wanted;
  return true;
}

void ConsoleOutput::lend() {
  if (have_mode_) SetConsoleMode(output_, saved_mode_);
}

void ConsoleOutput::take_back() {
  if (have_mode_) SetConsoleMode(output_, mode_);
}

void ConsoleOutput::window(int& rows, int& columns, COORD& origin) const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) {
    // Without an answer, a standard window at the buffer's start lets drawing go on.
    rows = 25;
    columns = 80;
    origin = {0, 0};
    return;
  }
  // The window's edges are inclusive: Top 100 and Bottom 124 make 25 rows.
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  columns = info.srWindow.Right - info.srWindow.Left + 1;
  origin = {info.srWindow.Left, info.srWindow.Top};
}

std::optional<console::Position> ConsoleOutput::cursor() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return std::nullopt;
  // From buffer to window: with Top 100, a cursor in buffer row 110 is in row 11.
  return console::Position{info.dwCursorPosition.Y - info.srWindow.Top + 1,
                           info.dwCursorPosition.X - info.srWindow.Left + 1};
}

bool ConsoleOutput::write(std::string_view utf8) {
  if (utf8.empty()) return true;
  const int size = static_cast<int>(utf8.size());
  // The first call only measures; the second converts.
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (wide_size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wide_size);
  const wchar_t* at = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  // The console may take part of the text at a time. A call that writes nothing counts as a
  // refusal, or the loop would never end.
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(output_, at, left, &written, nullptr) || written == 0) return false;
    at += written;
    left -= written;
  }
  return true;
}

}  // namespace platform
