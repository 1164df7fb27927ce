// Table files: creation, memo file headers, record I/O, header maintenance, transforms.
#include <cstring>

#include "platform/codepage.h"
#include "platform/system.h"
#include "tables/vrdbflow.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

class TableFileTest : public TableTest {};

// Each byte passes through uint8_t because a plain char may be signed: 0x8B would otherwise
// sign-extend and fill the high byte. Both s[at] and s[at + 1] must exist, so the tests check the
// size first or read well inside the header.
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
// Joins two Le16 halves, low half first. Widening the upper half to uint32_t before the shift
// keeps its top bit out of an int's sign.
uint32_t Le32(const std::string& s, size_t at) {
  return Le16(s, at) | uint32_t{Le16(s, at + 2)} << 16;
}

TEST_F(TableFileTest, CreatedTableWithoutMemoHasTheMinimalLayout) {
  CreateMovieTable();
  const std::string bytes = ReadFileBytes("movie.dbf");
  // Prolog of 32 bytes, three descriptors of 32 and one terminator give 129. With the end marker
  // an empty table is 130 bytes long.
  const size_t header = 32 + 32 * 3 + 1;
  // Fatal on a mismatch, because the checks below index up to bytes[header].
  ASSERT_EQ(bytes.size(), header + 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x03);
  EXPECT_EQ(Le16(bytes, 8), header);
  // One deletion flag plus 20 + 4 + 8 field bytes.
  EXPECT_EQ(Le16(bytes, 10), 33);
  EXPECT_EQ(Le32(bytes, 4), 0u);
  EXPECT_EQ(bytes[header - 1], 0x0D);
  EXPECT_EQ(bytes[header], 0x1A);
  const platform::CalendarDate today = platform::Today();
  // The year is kept in one byte as an offset from 1900, so 2024 is stored as 124. Both sides are
  // compared unsigned because offsets from 128 up would turn negative in a signed char.
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), static_cast<uint8_t>(today.year - 1900));
  EXPECT_EQ(bytes[2], today.month);
  EXPECT_EQ(bytes[3], today.day);
  // The explicit length keeps the NUL in the comparison, proving that the name ends after five
  // letters. It was defined in lower case and is stored in upper case.
  EXPECT_EQ(std::string(&bytes[32], 6), std::string("TITLE\0", 6));
  EXPECT_EQ(bytes[32 + 11], 'C');
  EXPECT_EQ(bytes[32 + 32 + 16], 4);  // YEAR length
}

TEST_F(TableFileTest, CreateNormalisesDefinitionsAndRejectsBadOnes) {
  // Each definition but the price needs some correction: blanks and case in the name, a lower-case
  // type, wrong lengths for D, L and M, and decimals on a text field.
  CreateTable("norm", {{"  name  ", 'c', 12},
                       {"when", 'D', 3},
                       {"ok", 'L', 9},
                       {"memo", 'M', 0},
                       {"price", 'N', 8, 2},
                       {"nodec", 'C', 5, 3}});
  Use("norm");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(Field(1), "NAME");
  EXPECT_EQ(FieldType(1), 'C');
  // The fields vector counts from 0 while Field, FieldType and FieldDec count from 1, so fields[1]
  // is field 2.
  EXPECT_EQ(CurrentWorkArea()->file.fields[1].length, 8);
  EXPECT_EQ(CurrentWorkArea()->file.fields[2].length, 1);
  EXPECT_EQ(CurrentWorkArea()->file.fields[3].length, 10);
  EXPECT_EQ(FieldDec(5), 2);
  EXPECT_EQ(FieldDec(6), 0);
  // This test has not set DefaultMemoType yet, so the version byte comes from the engine's own
  // default.
  EXPECT_EQ(static_cast<uint8_t>(CurrentWorkArea()->file.header.Version()), 0x8B);
  CloseArea();

  // One fault per list: empty name, zero length, unknown type, a type the memo format lacks, and
  // no fields at all.
  const std::vector<std::vector<FieldSpec>> invalid = {{{"", 'C', 5}},
                                                       {{"x", 'C', 0}},
                                                       {{"x", 'Q', 5}},
                                                       {{"x", 'G', 10}},  // G not allowed in 0x83
                                                       {}};
  // Must be set before the loop, since the G case depends on it. It also stays in force for
  // three.dbf below.
  DefaultMemoType = 0x83;
  for (const auto& defs : invalid) {
    std::vector<FieldInfo> infos;
    for (const FieldSpec& f : defs) infos.push_back({f.name, f.type, f.length, f.decimals, 0});
    DbfFile work;
    CreateDbf(work, "bad", infos);
    EXPECT_EQ(LastError, 211);
    EXPECT_EQ(LastErrorMsg, "Invalid dBASE field definition [CreateDBF]");
  }
  // In a dBASE III memo table F becomes N.
  CreateTable("three.dbf", {{"f", 'F', 6, 1}, {"m", 'M', 10}});
  // CreateTable has just expected LastError to be 0 although the loop left 211 there, so CreateDbf
  // has to clear the old error itself.
  Use("three");
  EXPECT_EQ(FieldType(1), 'N');
  EXPECT_EQ(static_cast<uint8_t>(CurrentWorkArea()->file.header.Version()), 0x83);
}

TEST_F(TableFileTest, MemoFilesOfEachKind) {
  struct Case {
    uint8_t type;
    uint16_t block;
    const char* file;
    size_t size;
  };
  // The 0x83 file is a full 512-byte block plus an end marker, hence 513. The 0x8B and 0x8C files
  // start as a bare 24-byte header whatever the block size, and the 0xF5 file as a 512-byte
  // header.
  const Case cases[] = {{0x83, 512, "sales.dbt", 513},
                        {0x8B, 512, "sales.dbt", 24},
                        {0x8C, 1024, "sales.dbt", 24},
                        {0xF5, 64, "sales.fpt", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.type});
    // Three cases share sales.dbt, so both names are removed to make sure the bytes read below
    // were written by the current case.
    std::filesystem::remove("sales.dbt");
    std::filesystem::remove("sales.fpt");
    DefaultMemoType = c.type;
    MemoBlockSize = c.block;
    CreateTable("sales.dbf", {{"notes", 'M', 10}});
    const std::string memo = ReadFileBytes(c.file);
    ASSERT_EQ(memo.size(), c.size);
    const std::string table = ReadFileBytes("sales.dbf");
    EXPECT_EQ(static_cast<uint8_t>(table[0]), c.type);
    if (c.type == 0x83) {
      // The header takes up block 0, so the next free block is 1, stored little-endian here and
      // big-endian in the FPT file.
      EXPECT_EQ(Le32(memo, 0), 1u);
      EXPECT_EQ(memo[512], 0x1A);
    } else if (c.type == 0xF5) {
      EXPECT_EQ(memo.substr(0, 4), std::string("\0\0\0\x08", 4));  // 511 div 64 + 1, big-endian
      // Block size 64 is 0x40, high byte first. The length argument keeps the leading NUL, which
      // would otherwise end the string at once.
      EXPECT_EQ(memo.substr(6, 2), std::string("\0\x40", 2));
    } else {
      EXPECT_EQ(Le32(memo, 0), 1u);
      EXPECT_EQ(memo.substr(8, 8), std::string("sales\0\0\0", 8));  // the name as given
      EXPECT_EQ(memo.substr(18, 2), "\x02\x01");
      EXPECT_EQ(Le16(memo, 20), c.block);
    }
    if (c.type == 0x8C) {
      EXPECT_EQ(table.substr(32, 8), "DBWINWE0");
      // Prolog, the 36 bytes that begin with the language name, one 48-byte descriptor and the
      // terminator: 117 in all.
      EXPECT_EQ(Le16(table, 8), 32 + 36 + 48 + 1);
    }
  }
  EXPECT_EQ(GetMemoExtension(0xF5), "FPT");
  EXPECT_EQ(GetMemoExtension(0x30), "FPT");  // unknown: the default type 0xF5 of the last case
  DefaultMemoType = 0x8B;
  EXPECT_EQ(GetMemoExtension(0x30), "DBT");
  // DefaultMemoType is still 0x8B, so the change from DBT to FPT shows that a version matching
  // ExtraVersion is recognised before the default is consulted.
  ExtraVersion = 0x30;
  EXPECT_EQ(GetMemoExtension(0x30), "FPT");
}

TEST_F(TableFileTest, ExtraVersionMarksNewTables) {
  // The first setting applies to tables without a memo field and the second to tables with one, so
  // one table of each kind is created.
  ExtraVersion = 0x30;
  ExtraMemoVersion = 0x31;
  CreateTable("own", {{"a", 'C', 2}});
  CreateTable("ownmemo", {{"a", 'C', 2}, {"m", 'M', 10}});
  EXPECT_EQ(ReadResolved("own.dbf")[0], 0x30);
  EXPECT_EQ(ReadResolved("ownmemo.dbf")[0], 0x31);
  // Opening the table again proves that the changed version byte is accepted and still leads to
  // the memo file.
  Use("ownmemo");
  EXPECT_EQ(LastError, 0);
  EXPECT_TRUE(CurrentWorkArea()->file.hasMemo);
}

TEST_F(TableFileTest, RecordReadsAndWritesThroughTheDescriptor) {
  CreateMovieTable();
  // AppendRaw closes the table again, so the file is complete before the descriptor opens it
  // directly.
  AppendRaw("movie.dbf", {{"Casablanca", "1942", "19421126"}, {"Vertigo", "1958", "19580509"}});
  DbfFile f;
  f.path = "movie";
  FileMode = 0x42;
  OpenDbf(f);
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  // The missing extension is added in upper case although the file on disk is movie.dbf, so the
  // lookup must ignore case.
  EXPECT_EQ(f.path, "movie.DBF");
  EXPECT_EQ(f.recordCount, 2);
  EXPECT_EQ(f.currentRecord, 1);
  EXPECT_EQ(f.lastUpdate.size(), 8u);
  GetDbfRecord(f, 2);
  // Byte 0 of the buffer is the deletion flag; field data starts at 1.
  EXPECT_EQ(std::string(f.recordBuffer + 1, 7), "Vertigo");
  // These are the nearest invalid numbers on either side of records 1 and 2. A refused read must
  // leave currentRecord at 2.
  for (int32_t bad : {0, 3}) {
    GetDbfRecord(f, bad);
    EXPECT_EQ(LastError, 212);
    EXPECT_EQ(LastErrorMsg,
              "Invalid record number = " + std::to_string(bad) + " (movie.DBF)  [GetDbfRecord]");
    EXPECT_EQ(f.currentRecord, 2);
  }
  // Any number beyond the count appends exactly one record.
  std::memcpy(f.recordBuffer + 1, "Psycho    ", 10);
  PutDbfRecord(f, 99);
  EXPECT_EQ(f.recordCount, 3);
  EXPECT_EQ(f.currentRecord, 3);
  EXPECT_EQ(f.state, DbfState::Appended);
  // The flag is taken from the first byte of the buffer and goes to record 1, although record 3 is
  // current. Byte 129 of the file, checked below, is that record's flag.
  f.recordBuffer[0] = '*';
  PutDeleteFlag(f, 1);
  CloseDbf(f);
  EXPECT_EQ(f.state, DbfState::Closed);
  // Read only after CloseDbf, when count and end marker must be in place. Record 3 starts at 129 +
  // 2 * 33 = 195, so its title starts at 196.
  const std::string bytes = ReadFileBytes("movie.dbf");
  EXPECT_EQ(Le32(bytes, 4), 3u);
  EXPECT_EQ(bytes.size(), 129u + 3 * 33 + 1);
  EXPECT_EQ(bytes[129], '*');
  EXPECT_EQ(bytes.substr(129 + 2 * 33 + 1, 6), "Psycho");
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST_F(TableFileTest, ReadOnlyUseLeavesTheFileUnchangedAndAppendRewritesTheProlog) {
  CreateMovieTable();
  AppendRaw("movie.dbf", {{"Casablanca", "1942", "19421126"}});
  std::string before = ReadFileBytes("movie.dbf");
  before[1] = 99;  // an old date, and bytes 16-27 that another program keeps
  before[2] = 1;
  before[3] = 2;
  // Gives the values 0xB0 to 0xBB, all different and none zero, so clearing or shifting these
  // bytes would show.
  for (int i = 16; i < 28; ++i) before[i] = static_cast<char>(0xA0 + i);
  WriteFileBytes("movie.dbf", before);

  Use("movie");
  // Moves and searches through the table without changing anything; closing must then not stamp
  // today's date or touch any other byte.
  GoBottom();
  SKIP(-1);
  Locate("TITLE", std::vector<LocateValue>{"Casa"}, false, true, false);
  CloseArea();
  EXPECT_EQ(ReadFileBytes("movie.dbf"), before);

  Use("movie");
  // The table is open shared, so the append lock is taken before Append.
  ASSERT_TRUE(ALock());
  SetTypedText(1, "Rebecca");
  Append();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  CloseArea();
  const std::string after = ReadFileBytes("movie.dbf");
  const platform::CalendarDate today = platform::Today();
  EXPECT_EQ(static_cast<uint8_t>(after[1]), static_cast<uint8_t>(today.year - 1900));
  EXPECT_EQ(after[2], today.month);
  EXPECT_EQ(after[3], today.day);
  EXPECT_EQ(Le32(after, 4), 2u);
  // The prolog gets a new date and count, but the bytes between must be carried over from the file
  // rather than rebuilt as zeros.
  EXPECT_EQ(after.substr(16, 12), before.substr(16, 12));
  ASSERT_EQ(after.size(), 129u + 2 * 33 + 1);
  EXPECT_EQ(after.back(), '\x1A');
}

TEST_F(TableFileTest, AutoFixRecCountTakesTheFileSize) {
  const std::vector<FieldSpec> fields = {{"A", 'C', 4}};
  DbfBytes b;
  b.fields = fields;
  b.records = {RawRecord(fields, {"one"}), RawRecord(fields, {"two"}), RawRecord(fields, {"six"})};
  b.countOverride = 0;
  WriteFileBytes("fix.dbf", b.Build());
  // Whole records past the prolog's count are taken back by every open (a writer died before
  // counting them); the trailing marker is not a record.
  DbfFile f;
  f.path = "fix.dbf";
  OpenDbf(f);
  EXPECT_EQ(f.recordCount, 3);
  EXPECT_EQ(f.recoveredFrom, 1);
  CloseDbf(f);
  AutoFixRecCount = true;
  DbfFile g;
  g.path = "fix.dbf";
  OpenDbf(g);
  EXPECT_EQ(g.recordCount, 3);
  EXPECT_EQ(g.currentRecord, 1);
  CloseDbf(g);
}

// Every appended record is in the file, with the end-of-file marker after it, when Append
// returns; the prolog counts the records at the commit points.
TEST_F(TableFileTest, AppendsReachTheFileAtOnce) {
  CreateMovieTable();
  Use("movie EXCLUSIVE");
  for (int i = 0; i < 5; ++i) {
    SetTypedText(1, "rec" + std::to_string(i));
    Append();
    const std::string bytes = ReadFileBytes("movie.dbf");
    ASSERT_EQ(bytes.size(), 129u + (i + 1) * 33 + 1);
    EXPECT_EQ(bytes.substr(129 + i * 33 + 1, 4), "rec" + std::to_string(i));
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(Le32(bytes, 4), 0u);  // not counted before a commit point
  }
  Unlock();  // a commit point for an exclusive table too
  EXPECT_EQ(Le32(ReadFileBytes("movie.dbf"), 4), 5u);
  Append();
  Commit();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(Le32(ReadFileBytes("movie.dbf"), 4), 6u);
  // Without a commit the prolog counts the appends at least every 64 KB of them.
  for (int i = 0; i < 5000; ++i) Append();
  const uint32_t counted = Le32(ReadFileBytes("movie.dbf"), 4);
  EXPECT_GE(counted, 5006u - AppendCommitSpan / 33);
  EXPECT_LT(counted, 5006u);
  CloseArea();
  const std::string closed = ReadFileBytes("movie.dbf");
  EXPECT_EQ(closed.size(), 129u + 5006 * 33 + 1);
  EXPECT_EQ(Le32(closed, 4), 5006u);
}

// A shared table publishes its appends at the Unlock that releases the append lock.
TEST_F(TableFileTest, SharedAppendsArePublishedAtUnlock) {
  CreateMovieTable();
  Use("movie");
  ASSERT_TRUE(ALock());
  for (int i = 0; i < 7; ++i) Append();
  EXPECT_EQ(ReadFileBytes("movie.dbf").size(), 129u + 7 * 33 + 1);
  Unlock();
  const std::string published = ReadFileBytes("movie.dbf");
  EXPECT_EQ(Le32(published, 4), 7u);
  EXPECT_EQ(published.back(), '\x1A');
}

TEST_F(TableFileTest, FlushAfterWriteKeepsHeaderAndMarkerCurrent) {
  CreateMovieTable();
  FlushAfterWrite = true;
  // Exclusive use lets Append work without ALock.
  Use("movie EXCLUSIVE");
  Append();
  Append();
  const std::string bytes = ReadFileBytes("movie.dbf");  // while still open
  EXPECT_EQ(Le32(bytes, 4), 2u);
  EXPECT_EQ(bytes.size(), 129u + 2 * 33 + 1);
  // With every write completed at once, nothing is left for closing to write.
  EXPECT_EQ(CurrentWorkArea()->file.state, DbfState::Clean);
}

TEST_F(TableFileTest, OemTranslationStoresOemBytesAndHooksSeeDataOnly) {
  // Reverses the setting made in SetUp, so that text is converted between the ANSI typed record
  // and the OEM file.
  AnsiData = false;
  CreateTable("oem", {{"name", 'C', 6}});
  Use("oem EXCLUSIVE");
  ASSERT_EQ(LastError, 0);
  SetTypedText(1, "caf\xE9");  // e acute in code page 1252
  Append();
  EXPECT_EQ(TypedText(1), "caf\xE9  ");
  CloseArea();
  const std::string bytes = ReadResolved("oem.dbf");
  // The offset is 66: prolog, one descriptor, terminator and deletion flag. The byte 0xE9 must
  // have become 0x82 there.
  EXPECT_EQ(bytes.substr(32 + 32 + 1 + 1, 4), "caf\x82");  // 0x82 in code page 437

  std::vector<std::string> seen;
  // The read hook records exactly what it is given. The six bytes checked below are the field
  // alone, without the deletion flag.
  UseWithHooks(
      "oem", nullptr, 0, [&](char* data, uint16_t length) { seen.emplace_back(data, length); },
      [](char* data, uint16_t length) {
        for (uint16_t i = 0; i < length; ++i) data[i] = static_cast<char>(data[i] ^ 0x20);
      });
  // The hooks belong to this one open; left behind as defaults they would also act on the next
  // table.
  EXPECT_FALSE(DefaultReadHook || DefaultWriteHook);
  // Opening loads the first record, so the read hook has run exactly once.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "caf\x82  ");  // the read hook runs before the OEM conversion
  EXPECT_EQ(TypedText(1), "caf\xE9  ");
}

TEST_F(TableFileTest, FlushFileReportsThePlatformCode) {
  CreateMovieTable();
  // Opened for reading only, so the flush is refused and the platform's code 5 must arrive in
  // LastError unchanged.
  platform::PlatformFile file;
  ASSERT_EQ(
      file.Open("movie.dbf", platform::OpenMode{platform::Access::Read, platform::Share::DenyNone}),
      0);
  FlushFile(file);
  EXPECT_EQ(LastError, 5);
  EXPECT_EQ(LastErrorMsg, "Unable to flush file [FlushFile]");
}

}  // namespace
}  // namespace vorel::test
