#pragma once
// Where the benchmarks keep their generated files: a folder under $TMPDIR (or /tmp), made on
// first use, so that large tables are generated once and reused by later runs.
#include <filesystem>
#include <string>

namespace vorel::bench {

// The folder's path with a trailing "/".
inline std::string BenchDirectory(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(path);
  return path.string() + "/";
}

}  // namespace vorel::bench
