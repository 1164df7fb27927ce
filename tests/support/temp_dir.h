#pragma once
// A fresh temporary directory per test: created on construction, made the current directory
// while it lives, removed with everything in it afterwards.
#include <filesystem>
#include <string>

namespace vorel::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::string& path);
// Creates folders below the current directory, deep enough that a file named in the last one has
// a path of exactly length characters once absolute, its own name short; answers that relative
// path (the file is not created).
std::string DeepPathOfLength(size_t length);

}  // namespace vorel::test
