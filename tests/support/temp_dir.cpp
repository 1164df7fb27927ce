/*
 * Gives a test its own current directory and whole-file helpers, so relative paths, such as those
 * from DeepPathOfLength, resolve inside it.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vorel::test {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "vorel-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The directory is left before it is removed, and the error_code forms keep failures from
  // throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DeepPathOfLength(size_t length) {
  constexpr size_t FolderLength = 40, ShortestName = 6;
  const size_t base = std::filesystem::current_path().string().size() + 1;  // and its "/"
  std::string folder;
  // With base 20 and length 120, two folders of 41 characters fit and the name gets 120 - 20 - 82
  // = 18. The length must exceed base, or the subtraction wraps.
  while (base + folder.size() + FolderLength + 1 + ShortestName <= length) {
    folder += std::string(FolderLength, 'f') + "/";
    std::filesystem::create_directory(folder);
  }
  return folder + std::string(length - base - folder.size(), 'm');
}

}  // namespace vorel::test
