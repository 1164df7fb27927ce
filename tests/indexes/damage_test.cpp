// Damaged index files report 222 (or 266), never crash, hang or read past a node.
#include <cstring>
#include <filesystem>
#include <functional>

#include "indexes/mdx_format.h"
#include "runtime/byte_coding.h"
#include "runtime/error_codes.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

class DamageTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"N" + std::to_string(i * 7919 % 1000)});
    MakeTable("t.dbf", {{"NAME", 'C', 8}}, rows);
    Use("t.dbf EXCLUSIVE");
    ASSERT_TRUE(MakeIndex({{"NAME", "NAME", "", false, false}}, ""));
    CloseAll();
    path_ = ResolvedName(dir_.File("t.mdx"));
    good_ = ReadFileBytes(path_);
  }
  uint32_t Root() const {
    return GetLE32(reinterpret_cast<const uint8_t*>(good_.data()) + Anchor());
  }
  size_t Anchor() const {
    return GetLE32(reinterpret_cast<const uint8_t*>(good_.data()) + 512 + 32) * size_t{512};
  }
  // Opens the damaged file and walks it; the code the engine reported.
  uint16_t OpenAndWalk(const std::string& bytes, bool exclusive = true) {
    WriteFileBytes(path_, bytes);
    Use(exclusive ? "t.dbf EXCLUSIVE" : "t.dbf");  // shared: inside the semaphore protocol
    LastError = 0;
    if (!SetIndexTo("")) return LastError;
    GoTop();
    for (int i = 0; i < 400 && LastError == 0 && !dEOF(); ++i) SKIP(1);
    const uint16_t code = LastError;
    CloseAll();
    return code;
  }
  std::string path_, good_;
};

TEST_F(DamageTest, EveryDamagedFieldIsReported) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint16_t code;
  };
  const auto put32 = [](std::string& f, size_t at, uint32_t v) {
    PutLE32(reinterpret_cast<uint8_t*>(f.data()) + at, v);
  };
  const size_t anchor = Anchor(), root = Root() * size_t{512};
  const Case cases[] = {
      {"short file", [](std::string& f) { f.resize(3000); }, ErrorCode::CorruptedIndexFile},
      {"tag count", [](std::string& f) { f[28] = 60; }, ErrorCode::CorruptedIndexFile},
      {"anchor block", [&](std::string& f) { put32(f, 512 + 32, 999999); },
       ErrorCode::CorruptedIndexFile},
      {"key length", [&](std::string& f) { f[anchor + 12] = 120; }, ErrorCode::InvalidSize},
      {"entry length", [&](std::string& f) { f[anchor + 18] = 2; }, ErrorCode::CorruptedIndexFile},
      {"keys per node", [&](std::string& f) { f[anchor + 14] = 200; },
       ErrorCode::CorruptedIndexFile},
      {"key text without end", [&](std::string& f) { std::memset(&f[anchor + 24], 'A', 221); },
       ErrorCode::CorruptedIndexFile},
      {"root block", [&](std::string& f) { put32(f, anchor, 1); }, ErrorCode::CorruptedIndexFile},
      {"entry count", [&](std::string& f) { put32(f, root, 500); }, ErrorCode::CorruptedIndexFile},
      {"child beyond the file", [&](std::string& f) { put32(f, root + 8, 77777); },
       ErrorCode::CorruptedIndexFile},
      {"child is the node itself", [&](std::string& f) { put32(f, root + 8, Root()); },
       ErrorCode::CorruptedIndexFile},
  };
  for (const Case& c : cases) {
    std::string bytes = good_;
    c.damage(bytes);
    EXPECT_EQ(OpenAndWalk(bytes), c.code) << c.what;
    EXPECT_EQ(OpenAndWalk(bytes, false), c.code) << c.what << ", shared";
  }
}

// The loop spans two levels here, so comparing a child with its own parent node would not find it.
TEST_F(DamageTest, CycleThroughTwoNodesEndsTheDescent) {
  // Point the first leaf's parent entry at the root's block from a second level down.
  std::string bytes = good_;
  const size_t root = Root() * size_t{512};
  const uint32_t child = GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + root + 8);
  // Turn the first child into a branch whose trailing pointer leads back to the root.
  std::string node(1024, '\0');
  PutLE32(reinterpret_cast<uint8_t*>(node.data()), 1);
  PutLE32(reinterpret_cast<uint8_t*>(node.data()) + 8, Root());
  std::memcpy(&node[12], "N000    ", 8);
  // One 12-byte entry follows the 8-byte node head, so the trailing pointer sits at byte 20. In a
  // leaf this place holds 0.
  PutLE32(reinterpret_cast<uint8_t*>(node.data()) + 8 + 12, Root());
  bytes.replace(child * size_t{512}, 1024, node);
  EXPECT_EQ(OpenAndWalk(bytes), ErrorCode::CorruptedIndexFile);
  const IndexCheck check = CheckIndexFile(path_);
  EXPECT_FALSE(check.ok);
}

TEST_F(DamageTest, RecordsChangedBehindTheIndexAreFoundByTheTableCheck) {
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_TRUE(CheckIndex().ok);
  CloseAll();
  // Another program rewrites record 5's name without the index.
  std::string table = ReadFileBytes(ResolvedName(dir_.File("t.dbf")));
  // Bytes 8 and 9 of a DBF header hold its length, low byte first; the casts keep bytes above 127
  // from turning negative.
  const size_t header = static_cast<uint8_t>(table[8]) | static_cast<uint8_t>(table[9]) << 8;
  // A record is 9 bytes, the deletion flag and 8 for NAME, so record 5 starts 36 bytes after the
  // header and its name at 37. The new text has the same length, so nothing behind it moves.
  table.replace(header + 4 * 9 + 1, 8, "CHANGED ");
  WriteFileBytes(ResolvedName(dir_.File("t.dbf")), table);
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo(""));
  GO(7);
  const IndexCheck check = CheckIndex();
  EXPECT_FALSE(check.ok);
  ASSERT_FALSE(check.problems.empty());
  EXPECT_NE(check.problems.front().find("record 5 carries another key"), std::string::npos)
      << check.problems.front();
  EXPECT_EQ(RecNo(), 7) << "the check keeps the position";
}

// A crash left keys of records past the end of the table (the table lost its last records, the
// index kept their keys): every move in index order that meets one reports the damage as 222,
// naming the record, and stops at end-of-file; none asks for the record (212).
TEST_F(DamageTest, KeysOfRecordsPastTheTableAreIndexDamage) {
  std::string dbf = ReadFileBytes(dir_.File("t.dbf"));
  const auto* bytes = reinterpret_cast<const uint8_t*>(dbf.data());
  const size_t kept = 150;
  dbf.resize(GetLE16(bytes + 8) + kept * GetLE16(bytes + 10));
  dbf += '\x1a';
  PutLE32(reinterpret_cast<uint8_t*>(dbf.data()) + 4, kept);
  WriteFileBytes(dir_.File("t.dbf"), dbf);
  struct Case {
    const char* what;
    std::function<void()> move;
  };
  const Case cases[] = {
      {"GoTop and SKIP forward",
       [] {
         GoTop();
         for (int i = 0; i < 400 && LastError == 0 && !dEOF(); ++i) SKIP(1);
       }},
      {"GoBottom and SKIP back",
       [] {
         GoBottom();
         for (int i = 0; i < 400 && LastError == 0 && !dBOF(); ++i) SKIP(-1);
       }},
      // Find raises what it reports.
      {"Find of record 201's key",
       [] {
         try {
           Find("N800");
         } catch (const EVorelError&) {
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use("t.dbf EXCLUSIVE");
    ASSERT_TRUE(SetIndexTo("")) << "the index opens: its damage is met when walked";
    LastError = 0;
    c.move();
    EXPECT_EQ(LastError, ErrorCode::CorruptedIndexFile);
    EXPECT_NE(LastErrorMsg.find("beyond the table (150 records)"), std::string::npos)
        << LastErrorMsg;
    EXPECT_TRUE(dEOF()) << "the table stands at its end";
    CloseAll();
  }
}

// Nodes are read through a mapping of the file: a file cut short under it by someone else gives
// an error on the next read of a node that is gone, never a crash, and the reads go on from the
// file once it is whole again.
TEST_F(DamageTest, AnIndexCutShortUnderItsMappingIsAnErrorNotACrash) {
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo(""));
  GoTop();
  SKIP(10);
  ASSERT_EQ(LastError, 0);
  std::filesystem::resize_file(path_, 2048);
  LastError = 0;
  try {
    Find("N919");
  } catch (const EVorelError&) {
  }
  EXPECT_NE(LastError, 0);
  WriteFileBytes(path_, good_);
  LastError = 0;
  Find("N919");
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_TRUE(IndexFound);
  CloseAll();
}

}  // namespace
}  // namespace vorel::test
