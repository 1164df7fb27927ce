// Real files shared with other programs: Debian's python3-dbf and python3-dbfread read what the
// engine writes, and the engine reads what python3-dbf writes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "runtime/timedate.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

// Runs a script with Debian's interpreter; its standard output, or nullopt when it failed.
std::optional<std::string> RunPython(const std::string& script) {
  // The script, its output and the tables go by relative names, so Python must start in the
  // directory where the engine writes. Each run overwrites out.txt and err.txt.
  WriteFileBytes("script.py", script);
  // An uncaught Python exception also ends in a non-zero status. Its traceback stays in err.txt,
  // which the tests print when they get nullopt.
  if (std::system("/usr/bin/python3 script.py > out.txt 2> err.txt") != 0) return std::nullopt;
  return ReadFileBytes("out.txt");
}

// A failed import and a missing interpreter both give a non-zero status, so either one makes the
// test skip instead of fail.
bool HasModule(const char* module) {
  return std::system(
             ("/usr/bin/python3 -c 'import " + std::string(module) + "' 2>/dev/null").c_str()) == 0;
}

class InteropTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // Typed dates are written and compared as text such as 12/31/2024, month first with a
    // four-digit year, so these settings must match the literals below.
    DateType = 0;
    CenturyOn = 1;
  }
  // A table of every field type with three records, the second deleted.
  void WriteOurs(uint8_t memoType) {
    DefaultMemoType = memoType;
    CreateTable("ours.dbf", {{"name", 'C', 10},
                             {"qty", 'N', 5},
                             {"price", 'N', 8, 2},
                             {"ok", 'L', 1},
                             {"born", 'D', 8},
                             {"notes", 'M', 10}});
    Use("ours EXCLUSIVE");
    ASSERT_EQ(LastError, 0);
    struct Row {
      const char* name;
      int32_t qty;
      long double price;
      bool ok;
      const char* born;
    };
    // The prices are exact in binary, so equality holds after conversion. -1234.5 stored as
    // -1234.50 takes all 8 characters of the price field.
    const Row rows[] = {{"Alpha", 12, 3.25L, true, "12/31/2024"},
                        {"Beta", -3, 0.5L, false, "01/02/1999"},
                        {"Gamma", 0, -1234.5L, true, ""}};
    for (const Row& row : rows) {
      // Starts each row blank. The loop never sets notes, so without this the field would not be
      // sure to be empty.
      ClearRecord();
      SetTypedText(1, row.name);
      SetTypedInt(2, row.qty);
      // A numeric field with decimals is held in the typed record as a six-byte real, while qty,
      // which has none, goes in as an integer.
      DoubleToReal48(row.price, static_cast<uint8_t*>(FieldAddress(3)));
      *static_cast<uint8_t*>(FieldAddress(4)) = row.ok;
      SetTypedText(5, row.born);
      Append();
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
    }
    // Deleting only marks the record: Beta stays in the file, and both readers still count three
    // records.
    GO(2);
    DeleteRec();
    // Appends can be batched until the close, so the table must be closed before Python reads it.
    CloseArea();
  }
};

// The first line gives record and field counts, the second the field layout. Then each record has
// its deleted flag and first five values; notes is left out.
const char* const kExpectedOurs =
    "3 6\n"
    "NAME C 10 0|QTY N 5 0|PRICE N 8 2|OK L 1 0|BORN D 8 0|NOTES M 10 0\n"
    "False|Alpha|12|3.25|True|2024-12-31\n"
    "True|Beta|-3|0.5|False|1999-01-02\n"
    "False|Gamma|0|-1234.5|True|None\n";

TEST_F(InteropTest, DbfreadReadsOurTables) {
  if (!HasModule("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  for (uint8_t memoType : {uint8_t{0x8B}, uint8_t{0x83}, uint8_t{0xF5}}) {
    SCOPED_TRACE(int{memoType});
    WriteOurs(memoType);
    // dbfread keeps live and deleted records in separate lists, so sorting by name restores the
    // order Alpha, Beta, Gamma. Strict decoding turns a bad character into a failed run.
    const auto out = RunPython(R"(
import dbfread
t = dbfread.DBF('ours.dbf', load=True, char_decode_errors='strict')
print(t.header.numrecords, len(t.fields))
print('|'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
rows = [(False, r) for r in t.records] + [(True, r) for r in t.deleted]
rows.sort(key=lambda x: x[1]['NAME'])
for deleted, r in rows:
    print('%s|%s|%s|%s|%s|%s' % (deleted, r['NAME'], r['QTY'], r['PRICE'], r['OK'], r['BORN']))
)");
    ASSERT_TRUE(out.has_value()) << ReadFileBytes("err.txt");
    EXPECT_EQ(*out, kExpectedOurs);
  }
}

TEST_F(InteropTest, PythonDbfReadsOurTables) {
  if (!HasModule("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
  WriteOurs(0x83);
  // Iterating here yields deleted records in file order too, so no sort is needed.
  const auto out = RunPython(R"(
import dbf
t = dbf.Table('ours.dbf')
t.open(dbf.READ_ONLY)
print(len(t), len(t.field_names))
print('|'.join('%s %s %d %d' % ((n.upper(),) + tuple(t.field_info(n)[:3])) for n in t.field_names))
for r in t:
    born = r.born
    print('%s|%s|%s|%s|%s|%s' % (dbf.is_deleted(r), r.name.strip(), r.qty, r.price, r.ok,
                                 born.strftime('%Y-%m-%d') if born else None))
t.close()
)");
  ASSERT_TRUE(out.has_value()) << ReadFileBytes("err.txt");
  // Each find must match: for absent text it returns npos and replace throws, so a change to the
  // layout line of kExpectedOurs has to be repeated here.
  std::string expected = kExpectedOurs;
  // python3-dbf reports field types as their letters' codes.
  expected.replace(expected.find("NAME C"), 6, "NAME 67");
  expected.replace(expected.find("QTY N"), 5, "QTY 78");
  expected.replace(expected.find("PRICE N"), 7, "PRICE 78");
  expected.replace(expected.find("OK L"), 4, "OK 76");
  expected.replace(expected.find("BORN D"), 6, "BORN 68");
  expected.replace(expected.find("NOTES M"), 7, "NOTES 77");
  EXPECT_EQ(*out, expected);
}

TEST_F(InteropTest, WeReadTablesPythonDbfWrites) {
  if (!HasModule("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
  const auto out = RunPython(R"(
import dbf
for name, kind, specs in (('plain.dbf', 'db3', 'name C(10); qty N(5,0); price N(8,2); ok L; born D'),
                          ('memo3.dbf', 'db3', 'name C(10); qty N(5,0); price N(8,2); ok L; born D; notes M'),
                          ('fox.dbf', 'fp', 'name C(10); qty N(5,0); price N(8,2); ok L; born D; notes M')):
    t = dbf.Table(name, specs, dbf_type=kind)
    t.open(dbf.READ_WRITE)
    t.append(('Alpha', 12, 3.25, True, dbf.Date(2024, 12, 31)) + (('first memo',) if 'notes' in specs else ()))
    t.append(('Beta', -3, 0.5, False, None) + (('',) if 'notes' in specs else ()))
    t.append(('Gamma', 77, -1234.5, True, dbf.Date(1999, 1, 2)) + (('third',) if 'notes' in specs else ()))
    dbf.delete(t[1])
    t.close()
print('ok')
)");
  ASSERT_TRUE(out.has_value()) << ReadFileBytes("err.txt");
  struct Expected {
    const char* table;
    uint8_t version;
    int fields;
  };
  // The memo field accounts for both differences: plain has five fields and version 0x03, the
  // others six and a version byte that marks a memo.
  for (const Expected& e :
       {Expected{"plain", 0x03, 5}, Expected{"memo3", 0x83, 6}, Expected{"fox", 0xF5, 6}}) {
    SCOPED_TRACE(e.table);
    Use(e.table);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(CurrentWorkArea()->file.header.Version(), e.version);
    EXPECT_EQ(FieldCount(), e.fields);
    EXPECT_EQ(RecCount(), 3);
    EXPECT_EQ(TypedText(1), "Alpha     ");
    EXPECT_EQ(TypedInt(2), 12);
    EXPECT_DOUBLE_EQ(static_cast<double>(Real48ToDouble(static_cast<uint8_t*>(FieldAddress(3)))),
                     3.25);
    EXPECT_EQ(*static_cast<uint8_t*>(FieldAddress(4)), 1);
    EXPECT_EQ(TypedText(5), "12/31/2024");
    if (e.fields == 6) {
      EXPECT_GT(TypedInt(6), 0);  // the memo's block number
    }
    SKIP(1);
    // Field 0 is the record's deletion flag, set by dbf.delete(t[1]), whose index counts from 0.
    EXPECT_EQ(*static_cast<uint8_t*>(FieldAddress(0)), 1);  // deleted
    EXPECT_EQ(TypedInt(2), -3);
    // Python's None was stored as a blank date, which reads back as blanks with the separators
    // kept.
    EXPECT_EQ(TypedText(5), "  /  /    ");
    SKIP(1);
    EXPECT_EQ(TypedText(1), "Gamma     ");
    EXPECT_EQ(TypedInt(2), 77);
    EXPECT_DOUBLE_EQ(static_cast<double>(Real48ToDouble(static_cast<uint8_t*>(FieldAddress(3)))),
                     -1234.5);
    EXPECT_EQ(TypedText(5), "01/02/1999");
    SKIP(1);
    EXPECT_TRUE(dEOF());
    CloseArea();
  }
}

}  // namespace
}  // namespace vorel::test
