// Header families on disk: what is accepted, how fields are read, and damaged files.
#include <filesystem>
#include <random>

#include "tables/vrdbflow.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

class FormatTest : public TableTest {};

const std::vector<FieldSpec> kMovie = {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}, {"PREMIERE", 'D', 8}};

DbfBytes MovieBytes() {
  DbfBytes b;
  b.fields = kMovie;
  b.records = {RawRecord(kMovie, {"Casablanca", "1942", "19421126"}),
               RawRecord(kMovie, {"Metropolis", "1927", "19270110"}, true)};
  return b;
}

TEST_F(FormatTest, VersionBytesAndTheirFamilies) {
  struct Case {
    uint8_t version;
    uint8_t extra, extraMemo;
    bool accepted;
    DbfFamily family;
    bool memo;
  };
  const Case cases[] = {
      {0x02, 0, 0, true, DbfFamily::DBase2, false},
      {0x03, 0, 0, true, DbfFamily::DBase3, false},
      {0x83, 0, 0, true, DbfFamily::DBase3, true},
      {0x8B, 0, 0, true, DbfFamily::DBase3, true},
      {0xF5, 0, 0, true, DbfFamily::DBase3, true},
      {0x04, 0, 0, true, DbfFamily::DBase7, false},
      {0x8C, 0, 0, true, DbfFamily::DBase7, true},
      {0x30, 0, 0, false, DbfFamily::DBase3, false},
      {0x30, 0x30, 0, true, DbfFamily::DBase3, false},
      {0x31, 0x30, 0x31, true, DbfFamily::DBase3, true},
      {0x83, 0x30, 0x31, true, DbfFamily::DBase3, false},  // bit 7 no longer decides
      {0x02, 0x30, 0, false, DbfFamily::DBase3, false},
      {0x04, 0, 0x31, false, DbfFamily::DBase3, false},
  };
  for (const Case& c : cases) {
    ExtraVersion = c.extra;
    ExtraMemoVersion = c.extraMemo;
    SCOPED_TRACE(testing::Message() << "version " << int{c.version});
    EXPECT_EQ(IsAcceptedVersion(c.version), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(FamilyOfVersion(c.version), c.family);
    EXPECT_EQ(VersionHasMemo(c.version), c.memo);
  }
}

TEST_F(FormatTest, ReadsDbase3FieldsAndRecords) {
  DbfBytes b = MovieBytes();
  b.fields[0].name = "tItLe";
  WriteFileBytes("movie.dbf", b.Build());
  Use("movie");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(FieldCount(), 3);
  // The name keeps its stored bytes; it is found ignoring the case of ASCII letters.
  EXPECT_EQ(Field(1), "tItLe");
  EXPECT_EQ(FieldNo("TITLE"), 1);
  EXPECT_EQ(FieldType(2), 'N');
  EXPECT_EQ(CurrentWorkArea()->file.fields[2].offset, 25);
  EXPECT_EQ(RecCount(), 2);
  EXPECT_EQ(TypedText(1), "Casablanca          ");
  EXPECT_EQ(TypedInt(2), 1942);
}

TEST_F(FormatTest, ReadsDbase7Header) {
  DbfBytes b = MovieBytes();
  b.version = 0x04;
  b.dbase7 = true;
  b.fields[0].name = "A_LONG_NAME_BEYOND";  // 32 bytes on disk, 10 kept
  WriteFileBytes("seven.dbf", b.Build());
  Use("seven");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(CurrentWorkArea()->file.family, DbfFamily::DBase7);
  EXPECT_EQ(Field(1), "A_LONG_NAM");
  EXPECT_EQ(TypedInt(2), 1942);
  SKIP(1);
  EXPECT_EQ(TypedText(1), "Metropolis          ");
}

TEST_F(FormatTest, ReadsDbase2HeaderAndKeepsItsLayoutOnRewrite) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 8}, {"QTY", 'N', 3}};
  WriteFileBytes("two.dbf", BuildDbase2(fields, {RawRecord(fields, {"bolt", " 12"})}));
  Use("two EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(CurrentWorkArea()->file.headerLength, 521);
  EXPECT_EQ(TypedText(1), "bolt    ");
  EXPECT_EQ(TypedInt(2), 12);
  EXPECT_FALSE(HasProductionIndex());
  ASSERT_TRUE(ALock());
  Append();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  CloseArea();
  const std::string bytes = ReadFileBytes("two.dbf");
  ASSERT_EQ(bytes.size(), 521u + 2 * 12 + 1);
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[1], 2);  // count, 16-bit
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[6], 12);  // record length stays in place
  EXPECT_EQ(bytes.back(), '\x1A');
}

// The prolog counts in 16 bits: the 65536th record is refused instead of wrapping the count to 0.
TEST_F(FormatTest, Dbase2RefusesToAppendPastSixteenBitCount) {
  const std::vector<FieldSpec> fields = {{"A", 'C', 1}};
  WriteFileBytes("two.dbf", BuildDbase2(fields, std::vector<std::string>(65535, " x")));
  Use("two EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  ASSERT_EQ(RecCount(), 65535);
  ASSERT_TRUE(ALock());
  Append();
  EXPECT_EQ(LastError, 212);
  EXPECT_EQ(RecCount(), 65535);
  CloseArea();
  Use("two");
  EXPECT_EQ(RecCount(), 65535);
}

TEST_F(FormatTest, Dbase2WithThirtyTwoFieldsFindsTheTerminatorAfterTheSlots) {
  std::vector<FieldSpec> fields;
  for (int i = 0; i < 32; ++i) fields.push_back({"F" + std::to_string(i), 'C', 1});
  std::string bytes = BuildDbase2(fields, {});
  ASSERT_EQ(bytes[520], 0x0D);
  WriteFileBytes("full.dbf", bytes);
  Use("full");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(FieldCount(), 32);
}

TEST_F(FormatTest, MemoLikeTypesReadAsMemoAndNamesStopAtNul) {
  DbfBytes b;
  b.version = 0x8B;
  b.fields = {{"PIC", 'G', 10}, {"BIN", 'b', 10}, {"TEN_CHARSX", 'C', 3}};
  WriteFileBytes("g.dbf", b.Build());
  Use("g");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(FieldType(1), 'M');
  EXPECT_EQ(FieldType(2), 'M');
  EXPECT_EQ(FieldLen(1), 10);
  EXPECT_EQ(Field(3), "TEN_CHARSX");
}

TEST_F(FormatTest, HeaderPromisingMoreDescriptorsStopsAtTerminator) {
  DbfBytes b = MovieBytes();
  std::string bytes = b.Build();
  // Move the terminator into the third descriptor: only two fields remain.
  bytes[32 + 2 * 32] = 0x0D;
  WriteFileBytes("t.dbf", bytes);
  Use("t");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(FieldCount(), 2);
}

// Damaged files: each gives the engine's code and message and leaves the work area empty.
TEST_F(FormatTest, DamagedFilesGiveCodesAndMessages) {
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t code;
    const char* message;  // a part of the expected message
  };
  const std::string good = MovieBytes().Build();
  auto with = [&](size_t at, char value) {
    std::string s = good;
    s[at] = value;
    return s;
  };
  std::string terminatorFirst = good;
  terminatorFirst[32] = 0x0D;
  std::string hugeCount = good;
  hugeCount[4] = 0x40;  // 64 records promised, 2 present
  auto withCount = [&](uint32_t count) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[4 + i] = static_cast<char>(count >> (8 * i));
    return s;
  };
  std::string badLength = good;
  badLength[10] = 5;  // record length shorter than its fields
  badLength[11] = 0;
  const Case cases[] = {
      {"zero-length file", "", 210,
       "is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]"},
      {"truncated prolog", good.substr(0, 20), 210, "(Prolog is less than 32 bytes)"},
      {"invalid version", with(0, 0x30), 210,
       "is not a dBASE database.(Invalid version byte)+ [USE/OpenDBF]"},
      {"header cut inside descriptors", good.substr(0, 60), 100, "Error reading "},
      {"field count out of range (header length 40)", with(8, 40), 210,
       "movie.DBF is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]"},
      {"terminator first", terminatorFirst, 222, "Error reading "},
      {"invalid field type", with(32 + 32 + 11, 'X'), 211, "Error reading "},
      {"record length below fields", badLength, 210, "(Record length is less than its fields)"},
      // Record numbers are signed 32-bit and the end-of-file position is count + 1.
      {"record count beyond 32-bit signed", withCount(0xFFFFFFFF), 210,
       "movie.DBF is not a dBASE database. (Record count is out of range) [Use/OpenDbf]"},
      {"record count without an end position", withCount(0x7FFFFFFF), 210,
       "(Record count is out of range)"},
      {"dBASE II shorter than 521", BuildDbase2({{"A", 'C', 1}}, {}).substr(0, 300), 210,
       "(Header is less than 521 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("movie.dbf", c.bytes);
    Use("movie");
    EXPECT_EQ(LastError, c.code);
    EXPECT_NE(LastErrorMsg.find(c.message), std::string::npos) << LastErrorMsg;
    EXPECT_EQ(CurrentWorkArea(), nullptr);
    // Opened exclusively the table is not touched: before, a negative count appended over the
    // descriptors.
    Use(std::string("movie EXCLUSIVE"));
    EXPECT_EQ(LastError, c.code);
    EXPECT_EQ(ReadFileBytes("movie.dbf"), c.bytes);
  }
  // Deriving the count from the size repairs a damaged count.
  WriteFileBytes("movie.dbf", withCount(0xFFFFFFFF));
  AutoFixRecCount = true;
  Use("movie EXCLUSIVE");
  AutoFixRecCount = false;
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), 2);
  CloseArea();
  // An invalid type is first reported with its own message.
  WriteFileBytes("movie.dbf", with(32 + 32 + 11, 'X'));
  std::vector<std::string> messages;
  ErrorProc = [&] { messages.push_back(LastErrorMsg); };
  HandleErrorsAtOnce = true;
  Use("movie");
  HandleErrorsAtOnce = false;
  ErrorProc = nullptr;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Field: YEAR [X] in "), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(" is not a valid field type"), std::string::npos);

  // A count beyond the file: the shared table sees the records the file holds.
  WriteFileBytes("movie.dbf", hugeCount);
  Use("movie");
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), 2);
  CloseArea();
  // Exclusively too: the table never reaches past the file, so GO beyond it is out of range.
  Use("movie EXCLUSIVE");
  EXPECT_EQ(RecCount(), 2);
  GO(10);
  EXPECT_EQ(LastError, 212);
  CloseArea();

  // A directory is no table.
  std::filesystem::create_directory("folder.dbf");
  Use("folder.dbf");
  EXPECT_EQ(LastError, 5);
  EXPECT_NE(LastErrorMsg.find("Failure to open "), std::string::npos);
  Use("missing");
  EXPECT_EQ(LastError, 2);
}

}  // namespace
}  // namespace vorel::test

namespace vorel::test {
namespace {

// Exercises an opened table the way an application would: every move, every field, a rewrite
// and an append. A damaged file may report errors anywhere, but nothing may crash or hang.
void ExerciseOpenTable() {
  GoTop();
  for (int i = 0; i < 8 && !dEOF(); ++i) SKIP(1);
  GoBottom();
  SKIP(-1);
  GO(1);
  for (int n = 0; n <= FieldCount(); ++n) {
    FieldType(n);
    FieldLen(n);
    Peek(n, 1);
    Peek(n, RecCount());
  }
  LocateField("TITLE", LocateValue("Casa"), true, false);
  GO(1);
  if (RLock()) {
    Replace();
    DeleteRec();
    RecallRec();
    Poke("X", 1, 1);
  }
  Unlock();
  if (ALock()) Append();
  Unlock();
}

TEST_F(FormatTest, RandomlyDamagedHeadersNeverCrash) {
  DbfBytes dbase7 = MovieBytes();
  dbase7.dbase7 = true;
  dbase7.version = 0x04;
  const std::string fixtures[] = {
      MovieBytes().Build(), dbase7.Build(),
      BuildDbase2(kMovie, {RawRecord(kMovie, {"Casablanca", "1942", "19421126"})})};
  std::mt19937 random(20240517);
  for (const std::string& fixture : fixtures) {
    for (int round = 0; round < 150; ++round) {
      std::string bytes = fixture;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        // Mostly the prolog and the descriptors, sometimes anywhere.
        const size_t span = random() % 3 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 80);
        bytes[random() % span] = static_cast<char>(random() % 256);
      }
      if (random() % 8 == 0) bytes.resize(random() % bytes.size());
      SCOPED_TRACE(testing::Message() << "round " << round);
      for (const char* command : {"movie", "movie EXCLUSIVE"}) {
        WriteFileBytes("movie.dbf", bytes);
        Use(command);
        if (LastError == 0) ExerciseOpenTable();
        CloseArea();
      }
    }
  }
}

}  // namespace
}  // namespace vorel::test
