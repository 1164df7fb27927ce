// check against a table of damaged files, each made from a sound engine table by one change,
// and --repair setting the header's record count.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "indexes/vrndx.h"
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using CheckTest = CliTest;

constexpr size_t HeaderLength = 193;  // 32 + 5 x 32 + 1
// One byte of deletion flag, then the fields. Counted from the flag at 0, QTY takes bytes 11 to
// 15, BORN 16 to 23 and OK 24.
constexpr size_t RecordLength = 32;

// Offset of field byte `at` (from 0) of record n (from 1).
size_t At(int n, size_t fieldOffset) {
  // At(2, 16) is 193 + 32 + 16 = 241, the first byte of BORN in record 2.
  return HeaderLength + (n - 1) * RecordLength + fieldOffset;
}

// The header keeps the count in bytes 4 to 7, lowest byte first: 5 becomes 05 00 00 00. Shifting
// makes this independent of the host's byte order.
void SetCount(std::string& bytes, uint32_t count) {
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(count >> (8 * i));
}

// Exit status 0 means that no finding is left, 1 that some stand.
TEST_F(CheckTest, ASoundTableHasNoFindings) {
  WriteEngineTable("engine.dbf", EngineRecords());
  const ToolRun run = RunTool("check engine.dbf");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "engine.dbf: no findings\n");
}

TEST_F(CheckTest, EachKindOfDamageIsFound) {
  // A sound file has 193 + 3 x 32 + 1 = 290 bytes. Dropping the end mark and 10 more leaves 279:
  // the header, two whole records and the 22 bytes reported. Byte 10 is the low byte of the record
  // length. Byte 32 starts the first field descriptor, where 0x0D ends the list at once, and byte
  // 32 + 11 is that field's type. At 150 bytes the file stops inside its header.
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* finding;
  } cases[] = {
      {"count above the records", [](std::string& b) { SetCount(b, 5); },
       "header: record count 5, the file holds 3 records"},
      {"count below the records", [](std::string& b) { SetCount(b, 2); },
       "header: record count 2, the file holds 3 records"},
      {"partial last record", [](std::string& b) { b.resize(b.size() - 1 - 10); },
       "file: ends with 22 bytes of a partial record"},
      {"deletion flag", [](std::string& b) { b[At(2, 0)] = 'X'; },
       "record 2: deletion flag \"X\" is neither blank nor \"*\""},
      {"number", [](std::string& b) { b[At(1, 12)] = 'x'; },
       "record 1: field QTY \" x 12\" is not a number"},
      {"date", [](std::string& b) { b.replace(At(2, 16), 8, "19991302"); },
       "record 2: field BORN \"19991302\" is not a date"},
      {"logical", [](std::string& b) { b[At(1, 24)] = 'Q'; },
       "record 1: field OK \"Q\" is not a logical"},
      {"record length", [](std::string& b) { b[10] = 33; },
       "header: record length 33, the fields take 32"},
      {"version byte", [](std::string& b) { b[0] = 0x30; },
       "header: Error # 210 (Not a dBASE data file)"},
      {"no fields", [](std::string& b) { b[32] = 0x0D; }, "header: Error # 222"},
      {"field type", [](std::string& b) { b[32 + 11] = 'Z'; }, "header: Error # 211"},
      {"header beyond the file", [](std::string& b) { b.resize(150); },
       "header: Error # 100 (Disk read error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh table, so damage does not add up.
    WriteEngineTable("engine.dbf", EngineRecords());
    std::string bytes = ReadFileBytes("engine.dbf");
    c.damage(bytes);
    WriteFileBytes("engine.dbf", bytes);
    const ToolRun run = RunTool("check engine.dbf");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Only the expected text is looked for, since one change can lead to several findings.
    EXPECT_NE(run.out.find("engine.dbf: " + std::string(c.finding)), std::string::npos)
        << run.out << run.err;
    // check only reads.
    EXPECT_EQ(ReadFileBytes("engine.dbf"), bytes);
  }
}

TEST_F(CheckTest, RepairSetsTheCountToTheRecordsTheFileHolds) {
  // None, too few and too many must all end at 3, the number the file's size gives.
  for (uint32_t count : {0u, 2u, 7u}) {
    SCOPED_TRACE(count);
    WriteEngineTable("engine.dbf", EngineRecords());
    std::string bytes = ReadFileBytes("engine.dbf");
    SetCount(bytes, count);
    WriteFileBytes("engine.dbf", bytes);
    const ToolRun repair = RunTool("check engine.dbf --repair");
    EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
    EXPECT_NE(repair.out.find("repaired: record count set to 3"), std::string::npos) << repair.out;
    const std::string repaired = ReadFileBytes("engine.dbf");
    // The length is passed because the literal contains zero bytes and would otherwise end at the
    // first.
    EXPECT_EQ(repaired.substr(4, 4), std::string("\x03\0\0\0", 4));
    // Repairing the count must leave everything from the first record on as it was, byte for byte.
    EXPECT_EQ(repaired.substr(HeaderLength), bytes.substr(HeaderLength));
    EXPECT_EQ(RunTool("check engine.dbf").status, 0);
  }
}

TEST_F(CheckTest, RepairLeavesOtherFindingsStanding) {
  WriteEngineTable("engine.dbf", EngineRecords());
  std::string bytes = ReadFileBytes("engine.dbf");
  SetCount(bytes, 1);
  // The count can be worked out from the file's size, but a damaged QTY cannot, so the status
  // stays 1 after the repair.
  bytes[At(1, 12)] = 'x';
  WriteFileBytes("engine.dbf", bytes);
  const ToolRun run = RunTool("check engine.dbf --repair");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("field QTY"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("repaired"), std::string::npos) << run.out;
}

TEST_F(CheckTest, MemoReferencesOutsideTheMemoFileAreFound) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "the build has no memo layer";
  WritePythonNotes("notes.dbf", {{"one", "first memo"}, {"two", "second memo"}});
  EXPECT_EQ(RunTool("check notes.dbf").status, 0);
  std::string bytes = ReadFileBytes("notes.dbf");
  // A record is the flag, 10 bytes of text and a 10-byte memo reference. Record 2's reference
  // therefore starts at 97 + 21 + 11 = 129 and takes the block number right-aligned.
  const size_t headerLength = 32 + 2 * 32 + 1, recordLength = 21;
  bytes.replace(headerLength + recordLength + 11, 10, "      9999");
  WriteFileBytes("notes.dbf", bytes);
  const ToolRun run = RunTool("check notes.dbf");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("notes.dbf: record 2: field NOTES memo block 9999: Error # 1003 (Invalid "
                         "memo address)"),
            std::string::npos)
      << run.out << run.err;
}

// The index layer's checker: every tag against the table; --repair rebuilds the index.
TEST_F(CheckTest, TheIndexIsCheckedAgainstTheTableAndRebuilt) {
  WriteEngineTable("engine.dbf", EngineRecords());
  Use("engine.dbf EXCLUSIVE");
  ASSERT_TRUE(
      MakeIndex({{"NAME", "NAME", "", false, false}, {"QTY", "QTY", "QTY > 0", true, true}}, ""))
      << LastErrorMsg;
  CloseArea();
  const ToolRun info = RunTool("info engine.dbf");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Production index: yes\n"
                          "  Tag         Order       Unique  Key   For\n"
                          "  NAME        ascending   no      NAME\n"
                          "  QTY         descending  yes     QTY   QTY > 0\n"),
            std::string::npos)
      << info.out;
  EXPECT_EQ(RunTool("check engine.dbf").status, 0);

  std::string bytes = ReadFileBytes("engine.dbf");
  bytes.replace(At(1, 1), 5, "Zulu ");  // a record changed behind the index
  WriteFileBytes("engine.dbf", bytes);
  const ToolRun run = RunTool("check engine.dbf");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("engine.dbf: index: "), std::string::npos) << run.out;
  const ToolRun repair = RunTool("check engine.dbf --repair");
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("engine.dbf: repaired: index rebuilt"), std::string::npos)
      << repair.out;
  EXPECT_EQ(RunTool("check engine.dbf").status, 0);
}

// An index the engine refuses, or whose keys name records the table does not count, is a finding
// (exit 1, never a stop); --repair rebuilds it in one pass from the definitions it still holds,
// and reindex rebuilds it too.
TEST_F(CheckTest, DamagedIndexesAreFindingsAndRepairRebuildsThemInOnePass) {
#if !VOREL_TOOL_HAS_INDEXES
  GTEST_SKIP() << "the build has no index layer";
#else
  WriteEngineTable("engine.dbf", EngineRecords());
  Use("engine.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"NAME", "NAME", "", false, false}}, "")) << LastErrorMsg;
  CloseArea();
  const std::string mdx = "engine.MDX";
  const std::string table = ReadFileBytes("engine.dbf"), index = ReadFileBytes(mdx);
  const auto get32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(index[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(index[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(index[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(index[at + 3])) << 24;
  };
  const auto put32 = [](std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  const size_t anchor = get32(512 + 32) * size_t{512};
  const uint32_t root = get32(anchor);
  const size_t entryLength = get32(anchor + 18) & 0xFFFF;
  struct Case {
    const char* what;
    std::function<void(std::string& dbf, std::string& mdx)> damage;
    const char* finding;
  };
  const Case cases[] = {
      // The table holds one record less than its tag names (its last record cut off).
      {"key past the table",
       [](std::string& dbf, std::string&) {
         const auto word = [&dbf](size_t at) {
           return size_t{static_cast<uint8_t>(dbf[at])} | size_t{static_cast<uint8_t>(dbf[at + 1])}
                                                              << 8;
         };
         dbf.resize(word(8) + 2 * word(10));
         dbf += '\x1a';
         SetCount(dbf, 2);
       },
       "entry for record 3 beyond the table"},
      // The root's first child is the root itself.
      {"node its own child",
       [&](std::string&, std::string& f) {
         const size_t at = root * size_t{512};
         put32(f, at, 1);
         put32(f, at + 8, root);
         put32(f, at + 8 + entryLength, root);
       },
       "reached twice"},
      {"file cut after the anchor",
       [&](std::string&, std::string& f) { f.resize(anchor + 1024 + 512); },
       "not a whole number of nodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dbf = table, damaged = index;
    c.damage(dbf, damaged);
    WriteFileBytes("engine.dbf", dbf);
    WriteFileBytes(mdx, damaged);
    const ToolRun check = RunTool("check engine.dbf");
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find(c.finding), std::string::npos) << check.out;
    EXPECT_EQ(RunTool("info engine.dbf").status, 0);
    const ToolRun repair = RunTool("check engine.dbf --repair");
    EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
    const ToolRun after = RunTool("check engine.dbf");
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    WriteFileBytes("engine.dbf", dbf);
    WriteFileBytes(mdx, damaged);
    const ToolRun reindex = RunTool("reindex engine.dbf");
    if (dbf == table) {
      EXPECT_EQ(reindex.status, 0) << reindex.out << reindex.err;
      EXPECT_EQ(RunTool("check engine.dbf").status, 0);
    }
  }
#endif
}

TEST_F(CheckTest, AMissingTableIsAFailureNotAFinding) {
  const ToolRun run = RunTool("check missing.dbf");
  // A status of its own and a message on the error stream set a check that could not run apart
  // from a damaged table.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("Error # 2 (File not found)"), std::string::npos) << run.err;
}

// A dBASE II table keeps bytes of older records after its end-of-file marker, and leaves numbers
// blank with a lone point: neither is damage, and the repair changes no byte.
std::string Dbase2WithLeftovers() {
  std::string bytes(521, '\0');
  bytes[0] = 0x02;
  bytes[1] = 2;  // two records
  bytes[6] = 1 + 8 + 7;
  const std::pair<const char*, char> fields[] = {{"NAME", 8}, {"PAY", 7}};
  uint8_t offset = 1;
  for (size_t i = 0; i < 2; ++i) {
    bytes.replace(8 + i * 16, std::strlen(fields[i].first), fields[i].first);
    bytes[8 + i * 16 + 11] = i == 0 ? 'C' : 'N';
    bytes[8 + i * 16 + 12] = fields[i].second;
    bytes[8 + i * 16 + 13] = static_cast<char>(offset);
    offset = static_cast<uint8_t>(offset + fields[i].second);
  }
  bytes[8 + 2 * 16] = 0x0D;
  bytes += " Stegman    6.00";
  bytes += " Taylor     .   ";
  bytes += "\x1A  .00 Thomas      2.00 Hemery";
  return bytes;
}

TEST_F(CheckTest, BytesAfterTheMarkerOfADbase2TableAreNoDamage) {
  std::vector<std::pair<std::string, std::string>> tables = {{"old.dbf", Dbase2WithLeftovers()}};
  // The table found in the wild, when the shared tables are at hand.
  const std::string wild =
      std::string(VOREL_GOLDEN_DIR) + "/../../../../shared/wild-tables/infused/dbase_02.dbf";
  if (const std::string bytes = ReadFileBytes(wild); !bytes.empty())
    tables.emplace_back("dbase_02.dbf", bytes);
  for (const auto& [name, original] : tables) {
    SCOPED_TRACE(name);
    WriteFileBytes(name, original);
    const ToolRun run = RunTool("check " + name);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, name + ": no findings\n");
    EXPECT_EQ(RunTool("check --repair " + name).status, 0);
    EXPECT_EQ(ReadFileBytes(name), original);
  }
}

TEST_F(CheckTest, TablesOfPythonHaveNoFindings) {
  // Tables from another writer show that the rules do not fit the engine's own output alone.
  WritePythonMovies();
  const ToolRun run = RunTool("check movies.dbf");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

}  // namespace
}  // namespace vorel::test
