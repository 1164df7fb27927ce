#pragma once
// Windows-style names on a case-sensitive file system: both separators, no drive letters,
// case-insensitive lookup of every component.
#include <string>
#include <string_view>

namespace vorel::platform {

// Replaces "\" by "/" and drops a leading drive ("C:").
std::string NormalizeSeparators(std::string_view path);

// The path on disk: each component the exact name when it exists, else the directory entry that
// matches ignoring case (the first in byte order when several do), else the name as given (so
// that it can be created). Case is ignored for ASCII letters; other bytes must be equal.
std::string ResolvePath(std::string_view path);

// Absolute form of a path against the current directory, with "/" separators, "." and ".."
// removed (the file need not exist).
std::string AbsolutePath(std::string_view path);

std::string CurrentDirectory();

// Case-insensitive match of a DOS wildcard pattern ("*", "?") against a file name. As in DOS,
// "*.*" matches every name (with or without a dot), "*." only names without a dot, and trailing
// "?" may match nothing ("FILE????.DBF" matches FILE.DBF).
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace vorel::platform
