// Drive letters -> directories, 8.3 names, lookups that ignore letter case.
// Drive C is the working directory unless ZORBIX_DRIVE_C is set; ZORBIX_DRIVE_<letter> maps any
// other letter. A letter without a directory is a drive that is not ready.
//
// Each drive's folder is held open from the first time a name on it is looked up (the
// register at start, or the first name asked for on that drive), and from then on it is the
// drive: once its path leads elsewhere (the folder renamed, the path made a link to another),
// names are found and opened beneath the folder held, by its descriptor, and what an open
// reaches is checked against that folder.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

class Drives {
 public:
  // `map`: letter (upper case) -> directory.
  explicit Drives(const std::map<char, std::filesystem::path>& map = {}, char start = 'C');
  // The map from the environment (ZORBIX_DRIVE_A .. ZORBIX_DRIVE_Z, C defaulting to the
  // working directory).
  static std::map<char, std::filesystem::path> fromEnvironment();

  char defaultDrive() const { return default_; }
  // SET DEFAULT TO: the first character of `answer`, in upper case ("b", "b:", "b:x" -> B).
  void setDefault(std::string_view answer);

  // The directory of a drive; throws RuntimeError(kDriveNotReady) when it has none.
  std::filesystem::path directory(char drive) const;
  // The directory of a drive, checked: nullopt when it has none.
  std::optional<std::filesystem::path> readyDirectory(char drive) const;

  struct Name {
    char drive;        // upper case
    std::string file;  // the name as written, without the drive
  };
  // Splits "b:dfile" into drive and file (no drive letter: the default drive).
  Name split(std::string_view name) const;
  // Adds `ext` (".DBF") when the file part has no period.
  static std::string withExtension(std::string_view name, std::string_view ext);

  // The existing file of that name, found ignoring letter case; nullopt when there is none.
  // Throws RuntimeError(kDriveNotReady) for a drive without a directory, kOutsideDrive when
  // the name is a symbolic link (or leads through one) to a file outside the drive's folder.
  std::optional<std::filesystem::path> find(std::string_view name) const;
  // The path to create a file of that name at: an existing file of that name (any case), or
  // the upper-case name in the drive's directory. Throws RuntimeError(kBadFileName) when the
  // name cannot be an 8.3 file name, kDriveNotReady for an unmapped drive.
  std::filesystem::path forCreate(std::string_view name) const;
  // The folder of the drive a name is on (RuntimeError(kDriveNotReady) when it has none): what
  // is opened by that name must lie inside it.
  // It is the folder held (by its descriptor), so that a name swapped between the lookup and
  // the open is caught by the check of what was opened.
  std::filesystem::path folderOf(std::string_view name) const;
  // True when `file`, its links followed, lies inside the folder `dir` (its links followed).
  static bool within(const std::filesystem::path& dir, const std::filesystem::path& file);

 private:
  static std::filesystem::path inside(const std::filesystem::path& dir,
                                      const std::filesystem::path& file, std::string_view name);
  // A drive's folder held open, and the path that leads beneath it by that descriptor.
  struct Held {
    int fd = -1;
    std::filesystem::path beneath;
    ~Held();
  };
  std::shared_ptr<const Held> hold(char drive) const;
  std::map<char, std::filesystem::path> map_;
  mutable std::map<char, std::shared_ptr<const Held>> held_;
  char default_;
};

}  // namespace zx
