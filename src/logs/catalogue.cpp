/*
 * Holds what differs from log to log as data, so that the viewer can run the same steps for each.
 * The fixed logs sit in a table built once, while the mailer log's entry is built anew around the
 * path given.
 */
#include "logs/catalogue.h"

#include <algorithm>

namespace logs {

// Compares the whole answer exactly: with {"n", ""}, "n" or just ENTER declines, while "N" or "no"
// leads on to the second question.
bool LogSpec::declines(std::string_view answer) const {
  return std::find(decline_answers.begin(), decline_answers.end(), answer) != decline_answers.end();
}

const std::array<LogSpec, 4>& log_catalogue() {
  // The names in the questions and headings differ in capitalisation from
  // the files on purpose: that is how the board's sysops know them.
  static const std::array<LogSpec, 4> catalogue = {{
      {"aA", "eE", "qvpurged.usr", "Contents of QVPUGED.USR:", 9,
       "Do you wish to Erase Qvpurged.usr ", false, {"n", ""},
       "   P R I N T  O U T  O F  P U R G E D  U S E R S", "COPY QVPURGED.USR PRN:"},
      {"bB", "fF", "qvnewu.rep", "Contents of QVNEWU.REP:", 12,
       "Do you wish to Erase Qvnewu.rep ", false, {"n", ""},
       "  P R I N T  O U T  O F  N E W  U S E R S  R E P L I E S", "COPY QVNEWU.REP PRN:"},
      {"cC", "gG", "heysysop.log", "Contents of HEYSYSOP.LOG:", 5,
       "Do you wish to Erase heysysop.log ", false, {"n", ""},
       "   P R I N T  O U T  O F  H E Y S Y S O P  L O G ", "COPY HEYSYSOP.LOG PRN:"},
      {"dD", "hH", "callers.log", "Contents of CALLERS.LOG:", 3,
       "Do you wish to Erase callers.log ", true, {"n", ""},
       "     P R I N T  O U T  O F  C A L L E R S  L O G", "COPY CALLERS.LOG PRN:"},
  }};
  // The array is static because make_commands keeps references to its elements inside the menu
  // commands.
  return catalogue;
}

LogSpec mailer_log_spec(const std::string& mailer_path) {
  return {"iI", "", mailer_path, std::nullopt, 3,
          "Do you wish to Erase the file? ", false, {"n", "N", ""},
          std::nullopt, std::nullopt};
}

}  // namespace logs
