// The answer rules of the prompt. Only byte 32 counts as a blank: a tab never
// reaches the edit line, the editor turns it into blanks.
#include "console/answer.h"

namespace console {

std::optional<std::string> take_answer(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string();
  std::string_view rest = line.substr(start);

  if (rest.front() == '"') {
    rest.remove_prefix(1);
    const std::size_t close = rest.find('"');
    if (close == std::string_view::npos) return std::string(rest);
    if (rest.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(0, close));
  }

  // The system asks for one answer only: a comma means more than one.
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, rest.find_last_not_of(' ') + 1));
}

}  // namespace console
