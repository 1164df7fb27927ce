#pragma once
// Helpers shared by the file, search and system parts of the platform layer.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/file.h"

namespace vorel::platform {

// The code for a failed system call on path: errno mapped through the table, except that a
// missing file below a missing directory is "path not found" (3) as on Windows.
uint16_t PathErrorCode(int errnoValue, const std::string& path);

// The directory part of a path ("." when it has none) and the last component.
std::string ParentDirectory(const std::string& path);
std::string LastComponent(const std::string& path);
// directory + "/" + name, without doubling a "/" and without a leading "./".
std::string JoinPath(const std::string& directory, const std::string& name);

// True when some other open file description holds the file open under the share emulation,
// so that Windows would refuse to delete or rename it.
bool FileIsOpenElsewhere(const std::string& path);

FileDate FileDateFromTime(time_t seconds);

// Largest offset a lock or I/O call accepts: the reserved share range starts there.
constexpr uint64_t MaxFileOffset = ShareLockBase;

}  // namespace vorel::platform
