// The logs the system knows: the four fixed ones in menu order, and the
// mailer log, whose file comes from zurora.cfg. Everything that differs
// from one log to the next is a field of its LogSpec.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logs {

struct LogSpec {
  std::string_view view_keys;   // lower case, upper case
  std::string_view print_keys;  // lower case, upper case; empty: cannot be printed
  std::string file_name;
  std::optional<std::string_view> view_heading;
  int line_color;
  std::string_view erase_question;
  bool answer_stays_on_line;
  std::vector<std::string_view> decline_answers;
  std::optional<std::string_view> print_heading;
  std::optional<std::string_view> print_command;

  bool declines(std::string_view answer) const;
};

const std::array<LogSpec, 4>& log_catalogue();

// The mailer log's LogSpec, for the `mailer_path` of this moment.
LogSpec mailer_log_spec(const std::string& mailer_path);

}  // namespace logs
