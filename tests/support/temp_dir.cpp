#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vorel::test {
namespace {

std::filesystem::path MakeTempFolder(const std::filesystem::path& parent) {
  std::string templ = (parent / "vorel-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}

// The folder that holds every TempDir of one test process and of the processes it starts (forked
// children, death tests run again as new processes): the first process makes it and passes it on
// in the environment, and removes it when it ends. A child that ends without running destructors
// (_exit, exit in a death test) so leaves nothing behind in the temporary directory.
class TempRoot {
 public:
  static const std::filesystem::path& Path() {
    static const TempRoot root;
    return root.path_;
  }

 private:
  static constexpr const char* Variable = "VOREL_TEST_TEMP_ROOT";

  TempRoot() {
    std::error_code ec;
    if (const char* inherited = std::getenv(Variable);
        inherited != nullptr && std::filesystem::is_directory(inherited, ec)) {
      path_ = inherited;
      return;
    }
    path_ = MakeTempFolder(std::filesystem::temp_directory_path());
    owner_ = ::getpid();
    ::setenv(Variable, path_.c_str(), 1);
  }
  ~TempRoot() {
    if (owner_ != ::getpid()) return;  // a forked child leaves the root to its parent
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  std::filesystem::path path_;
  pid_t owner_ = 0;
};

}  // namespace

TempDir::TempDir() {
  path_ = MakeTempFolder(TempRoot::Path());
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
