// Mapped reads see what positioned writes of any descriptor wrote, give way to the file calls a
// test installs, and survive a file shrunk under them.
#include "platform/file_mapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_syscalls.h"
#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

// Sharing must deny nothing, since the tests open the same file again while file_ still holds it.
constexpr OpenMode ReadWriteShared{Access::ReadWrite, Share::DenyNone};
constexpr size_t Pages = 4;

class FileMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("mapped.bin");
    test::WriteFileBytes(path_, std::string(Pages * 4096, 'a'));
    ASSERT_EQ(file_.Open(path_, ReadWriteShared), 0);
    ASSERT_TRUE(OnLocalFileSystem(file_)) << "the test folder is on a local file system";
    ASSERT_TRUE(map_.Map(file_, Pages * 4096));
  }
  // Returns a marker text when the read is refused; the file holds no such bytes, so a refusal
  // cannot be mistaken for data.
  std::string ReadMapped(uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    return map_.Read(offset, bytes.data(), count) ? bytes : "(not read)";
  }
  test::TempDir dir_;
  std::string path_;
  PlatformFile file_;
  FileMapping map_;
};

TEST_F(FileMappingTest, ShowsWritesOfEveryDescriptorAndRefusesRangesPastItsEnd) {
  PlatformFile other;
  ASSERT_EQ(other.Open(path_, ReadWriteShared), 0);
  // X lands on the last byte of the first page and Y on the first byte of the second, so the read
  // from 4094 must join two pages.
  ASSERT_EQ(other.WriteAt(4095, "XY", 2), 0);  // across a page boundary
  EXPECT_EQ(ReadMapped(4094, 4), "aXYa");
  // The first byte, 16383, is inside the mapping and the second is not: the read is refused whole,
  // not shortened, and the mapping stays.
  EXPECT_EQ(ReadMapped(Pages * 4096 - 1, 2), "(not read)");
  EXPECT_TRUE(map_.IsMapped());
}

TEST_F(FileMappingTest, GivesWayToReplacedFileCallsAndRefusesWriteOnlyFiles) {
  FileMapping another;
  {
    // No file read happens before the checks; that a failure is armed is enough to turn mapped
    // reads off.
    const FileCallFailure failing(FileCall::Read, 1, EIO);
    EXPECT_EQ(ReadMapped(0, 1), "(not read)") << "reads go through the replaced calls";
    EXPECT_FALSE(another.Map(file_, 4096));
  }
  PlatformFile writeOnly;
  ASSERT_EQ(writeOnly.Open(path_, {Access::Write, Share::DenyNone}), 0);
  EXPECT_FALSE(another.Map(writeOnly, 4096)) << "its reads are refused";
}

TEST_F(FileMappingTest, APageThatVanishedReadsAsFailureNotAsACrash) {
  ASSERT_EQ(::truncate(path_.c_str(), 4096), 0);  // as another program might
  EXPECT_EQ(ReadMapped(0, 2), "aa");
  // Offset 8192 now lies past the end of the file, where touching mapped memory raises SIGBUS on
  // POSIX systems. This read comes last because its failure ends the mapping.
  EXPECT_EQ(ReadMapped(2 * 4096, 2), "(not read)");
  EXPECT_FALSE(map_.IsMapped()) << "the mapping is given up";
}

}  // namespace
}  // namespace vorel::platform
