// The host folders that the system's drives stand for. C:, the current
// drive, is the host's "/" unless the map says otherwise; another letter
// exists only when it is mapped. The map comes from ZURORA_DRIVES, a list
// of letter=folder entries ("C=/srv/bbs,D=/mnt/mail"), read once at
// start-up; the folders must be absolute and hold no "=" or ";". A folder
// that is missing when a name needs it makes that drive "Device
// unavailable" then, not at start-up (it may be a mount that comes later).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace console {

inline constexpr char drive_map_variable[] = "ZURORA_DRIVES";
// The one drive with a current directory of its own: the working directory.
inline constexpr char current_drive = 'C';

class DriveMap {
 public:
  DriveMap();  // C: is "/", nothing else exists

  // The host folder of drive `letter` (either case, no trailing slash but
  // for "/"); nullptr when the drive does not exist.
  const std::string* root(char letter) const;

  // The map a ZURORA_DRIVES value gives, or the one line that says what is
  // wrong with it. An empty value is no map: the defaults.
  struct Parsed;
  static Parsed parse(std::string_view value);

 private:
  std::array<std::optional<std::string>, 26> roots_;
};

struct DriveMap::Parsed {
  DriveMap map;
  std::string fault;  // empty when the value is good
};

// The program's map, used by every name the system maps to the host.
const DriveMap& drive_map();
void set_drive_map(const DriveMap& map);

// Sets the program's map from ZURORA_DRIVES; the fault's line, or "".
std::string drive_map_from_environment();

}  // namespace console
