// File tests and deletion, free disk space and unique temporary files.
#include <algorithm>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/system.h"
#include "runtime/runtime_units.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"

namespace vorel {
namespace {

constexpr int32_t UnknownFreeSpace = 2147483647;
constexpr size_t TempPathCapacity = 256;
constexpr uint8_t SearchAttributes = platform::FileAttr::Archive;

std::vector<std::string>& FailedErasures() {
  thread_local std::vector<std::string> failures;
  return failures;
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool IsBareDrive(std::string_view path) {
  return path.size() >= 2 && path.size() <= 3 && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

int32_t PackDosDateTime(const platform::FileDate& d) {
  int32_t year = std::clamp(d.year - 1980, 0, 127);
  uint32_t date = static_cast<uint32_t>(year) << 9 | static_cast<uint32_t>(d.month) << 5 |
                  static_cast<uint32_t>(d.day);
  uint32_t time = static_cast<uint32_t>(d.hour) << 11 | static_cast<uint32_t>(d.minute) << 5 |
                  static_cast<uint32_t>(d.second / 2);
  return static_cast<int32_t>(date << 16 | time);
}

// The matching file names of a wildcard pattern, with its directory; the search's code.
uint16_t ListMatches(std::string_view fullPattern, std::vector<std::string>& names) {
  std::string directory = SplitPath(fullPattern).dir;
  SearchRec record;
  uint16_t code = SearchFirst(fullPattern, SearchAttributes, record);
  for (uint16_t next = code; next == 0; next = SearchNext(record))
    names.push_back(directory + record.name);
  SearchClose(record);
  return code;
}

void ResetUtilities() {
  FailedErasures().clear();
}

}  // namespace

constexpr Unit UtilitiesUnit = {UtilitiesUnitRank, ResetUtilities, ResetUtilities};

std::string ShortPathName(std::string_view path) {
  // Short names do not exist here: a name's short form is the name itself.
  if (path.empty()) return {};
  if (IsBareDrive(path) || platform::FileExists(path) || platform::DirectoryExists(path))
    return std::string(path);
  return {};
}

int32_t FileDateOf(const platform::PlatformFile& file) {
  platform::FileDate date;
  LastIoError = file.ModificationDate(date);
  return LastIoError == 0 ? PackDosDateTime(date) : 0;
}

bool FileIsToday(std::string_view name) {
  platform::PlatformFile file;
  if (file.Open(name, {platform::Access::Read, platform::Share::DenyNone}) != 0) return false;
  platform::FileDate date;
  if (file.ModificationDate(date) != 0) return false;
  platform::CalendarDate today = platform::Today();
  return date.year == today.year && date.month == today.month && date.day == today.day;
}

uint16_t EraseFile(std::string_view name) {
  // An exclusive open fails while another program or work area has the file open.
  platform::PlatformFile file;
  if (uint16_t code = file.Open(name, {platform::Access::Read, platform::Share::DenyAll}))
    return code;
  file.Close();
  return platform::DeleteFile(name);
}

void EraseFiles(std::string_view pattern) {
  LastError = 0;
  std::vector<std::string>& failures = FailedErasures();
  failures.clear();
  if (!HasWildcards(pattern)) {
    if (uint16_t code = EraseFile(pattern)) SetError(code, "Error erasing " + std::string(pattern));
    return;
  }
  std::vector<std::string> names;
  LastError = ListMatches(FullPath(pattern), names);
  for (const std::string& name : names)
    if (EraseFile(name) != 0) failures.push_back(name);
  if (!failures.empty())
    SetError(platform::DosError::AccessDenied, "Could not erase " +
                                                   std::to_string(failures.size()) +
                                                   " files like " + std::string(pattern));
}

const std::vector<std::string>& EraseFailures() {
  return FailedErasures();
}

int32_t DiskFreeKB(std::string_view path) {
  std::string where = TrimBoth(path);
  // Drives have no meaning here: a bare drive stands for the current directory's file system.
  if (where.empty() || IsBareDrive(where)) where = platform::CurrentDirectory();
  if (where.back() != '\\' && where.back() != '/') where += '\\';
  platform::DiskSpace space;
  if (platform::DiskFree(where, space) != 0) return UnknownFreeSpace;
  uint64_t kb = (space.sectorsPerCluster * space.bytesPerSector / 512) * space.freeClusters / 2;
  // Large file systems exceed the 32-bit count; they are reported as the largest value.
  return static_cast<int32_t>(std::min<uint64_t>(kb, UnknownFreeSpace));
}

int32_t DriveFreeKB(uint8_t drive) {
  if (drive == 0) return DiskFreeKB("");
  return DiskFreeKB(std::string(1, static_cast<char>('A' + (drive - 1) % 26)) + ":\\");
}

std::string UniqueFilename() {
  std::string directory;
  uint16_t code = platform::TempDirectory(directory);
  // A directory name that does not fit the name buffer is a failure too.
  if (code == 0 && directory.size() > TempPathCapacity) code = platform::DosError::PathNotFound;
  std::string name;
  if (code == 0) code = platform::CreateTempFile(directory, "VRP", name);
  if (code != 0) {
    SetError(code, "Error requesting unique file name [UniqueFilename]");
    return {};
  }
  return name;
}

}  // namespace vorel
