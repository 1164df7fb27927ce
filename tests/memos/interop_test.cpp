// Memo files shared with other programs: Debian's python3-dbf writes dBASE III and FPT memos we
// read and reads ours; Perl's XBase module reads our dBASE IV and FPT memos.
#include <cstdlib>
#include <optional>

#include "tests/memos/memo_fixture.h"

namespace vorel::test {
namespace {

// Writes the script into the current directory and runs the command on it through the shell. A
// failing exit status gives nullopt, while a successful run that prints nothing still gives an
// empty string.
std::optional<std::string> RunTool(const std::string& command, const std::string& script,
                                   const std::string& scriptName) {
  WriteFileBytes(scriptName, script);
  // Both output files are overwritten by each run, so a caller that wants the error text has to
  // read err.txt before the next call.
  if (std::system((command + " " + scriptName + " > out.txt 2> err.txt").c_str()) != 0)
    return std::nullopt;
  return ReadFileBytes("out.txt");
}

// The probe's output is thrown away and only its exit status counts, so a missing interpreter and
// a missing module both answer false.
bool Available(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// What python3-dbf prints of notes.dbf: per record its title and the memo's length and text.
const char* const kPrintNotes = R"(
import dbf
t = dbf.Table('notes.dbf')
t.open(dbf.READ_ONLY)
for r in t:
    m = r.notes or ''
    print('%s|%d|%s' % (r.title.strip(), len(m), m.replace('\r\n', '/')[:40]))
t.close()
)";

class MemoInteropTest : public MemoTest {
 protected:
  // The base fixture is set up before the probe runs. A skip raised in SetUp keeps the test body
  // from running at all.
  void SetUp() override {
    MemoTest::SetUp();
    if (!Available("/usr/bin/python3 -c 'import dbf'")) GTEST_SKIP() << "python3-dbf missing";
  }
};

// Takes one file through a full round trip: they write it, the engine reads, extends and packs it,
// and their reader must print the same lines before and after the pack.
TEST_F(MemoInteropTest, TheirMemosSurviveOurAddsChangesAndPacks) {
  struct Kind {
    const char* dbfType;
    uint8_t version;
    const char* memoFile;
  };
  for (const Kind& kind : {Kind{"db3", 0x83, "notes.dbt"}, Kind{"fp", 0xF5, "notes.fpt"}}) {
    SCOPED_TRACE(kind.dbfType);
    // The table type is spliced between two raw strings. The \r\n in the script stays as typed, so
    // Python, not C++, turns it into a line break.
    const auto written = RunTool("/usr/bin/python3",
                                 std::string(R"(
import dbf
t = dbf.Table('notes', 'title C(10); notes M', dbf_type=')") +
                                     kind.dbfType + R"(')
t.open(dbf.READ_WRITE)
t.append(('one', 'their first memo'))
t.append(('two', 'x' * 512))
t.append(('three', 'line a\r\nline b'))
t.close()
)",
                                 "write.py");
    ASSERT_TRUE(written.has_value()) << ReadFileBytes("err.txt");
    // Taken before the engine opens the table, as the reference for the check that their bytes are
    // still in place.
    const std::string theirs = ReadFileBytes(kind.memoFile);
    // CreateNotes is not called here, so the kind is set by hand; MemoPath picks .fpt or .dbt from
    // it.
    memoType_ = kind.version;

    Use("notes EXCLUSIVE");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(CurrentWorkArea()->file.header.Version(), kind.version);
    EXPECT_EQ(NoteText(1), "their first memo");
    EXPECT_EQ(NoteText(2), std::string(512, 'x'));
    EXPECT_EQ(NoteText(3), "line a\r\nline b");
    AppendNote("four", "our memo");
    // The comparison that follows skips the first 512 bytes, because the next free block stored in
    // the header moves on when memos are added.
    ReplaceNote(1, "our replacement");
    // Nothing they wrote was overwritten.
    EXPECT_EQ(MemoBytes().substr(0, theirs.size()).substr(512), theirs.substr(512));

    CloseArea();  // the header's record count is written on close
    auto out = RunTool("/usr/bin/python3", kPrintNotes, "read.py");
    ASSERT_TRUE(out.has_value()) << ReadFileBytes("err.txt");
    // The script shows at most 40 characters and prints a line break as a slash, but the length
    // counts the real text: "line a", CR LF and "line b" make 6 + 2 + 6 = 14.
    const std::string expected = "one|15|our replacement\ntwo|512|" + std::string(40, 'x') +
                                 "\nthree|14|line a/line b\nfour|8|our memo\n";
    EXPECT_EQ(*out, expected);

    Use("notes EXCLUSIVE");
    // Packing may move memos and rewrite their block numbers, but the titles and texts must not
    // change, so the same expected output serves again.
    PackMemofile();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(NoteText(2), std::string(512, 'x'));
    CloseArea();
    out = RunTool("/usr/bin/python3", kPrintNotes, "read.py");
    ASSERT_TRUE(out.has_value()) << ReadFileBytes("err.txt");
    EXPECT_EQ(*out, expected);
    // The next kind creates a table of the same name, so both files go first.
    for (const char* file : {"notes.dbf", kind.memoFile}) platform::DeleteFile(file);
  }
}

TEST_F(MemoInteropTest, PythonDbfReadsOurMemos) {
  for (uint8_t type : {uint8_t{0x83}, uint8_t{0xF5}}) {
    SCOPED_TRACE(int{type});
    CreateNotes(type, 64);
    AppendNote("short", "a short memo");
    // For dBASE III 510 bytes and two end marks make 512, one block. For FPT 504 bytes and the
    // 8-byte block header make 512, eight blocks of 64.
    AppendNote("exact", std::string(type == 0x83 ? 510 : 504, 'e'));  // fills whole blocks
    AppendNote("none", "");
    AppendNote("lines", "first\r\nsecond");
    CloseArea();
    const auto out = RunTool("/usr/bin/python3", kPrintNotes, "read.py");
    ASSERT_TRUE(out.has_value()) << ReadFileBytes("err.txt");
    const std::string exact = std::string(type == 0x83 ? "510|" : "504|") + std::string(40, 'e');
    // The record without a memo prints length 0, and "first", CR LF and "second" count 5 + 2 + 6 =
    // 13.
    EXPECT_EQ(*out, "short|12|a short memo\nexact|" + exact + "\nnone|0|\nlines|13|first/second\n");
  }
}

using PerlInteropTest = MemoTest;

TEST_F(PerlInteropTest, PerlXBaseReadsOurDbase4AndFptMemos) {
  if (!Available("perl -MXBase -e 1")) GTEST_SKIP() << "libdbd-xbase-perl missing";
  struct Case {
    uint8_t type;
    uint16_t blockSize;
  };
  for (const Case& c : {Case{0x8B, 512}, Case{0x8B, 1024}, Case{0xF5, 64}}) {
    SCOPED_TRACE(testing::Message() << int{c.type} << " " << c.blockSize);
    CreateNotes(c.type, c.blockSize);
    // With the 8-byte block header the second text fills one block exactly, for example 56 + 8 =
    // 64, and the third spans several blocks.
    const std::string texts[] = {"one memo", std::string(c.blockSize - 8, 'k'),
                                 std::string(3000, 'l'), ""};
    for (const std::string& text : texts) AppendNote("r", text);
    // The reader must follow the record to the new memo, not to the first one stored for it.
    ReplaceNote(1, "replaced memo");
    CloseArea();
    const auto out = RunTool("perl", R"(
use XBase;
my $t = XBase->new('notes.dbf') or die XBase->errstr;
for my $i (0 .. $t->last_record) {
  my ($deleted, $notes) = $t->get_record($i, 'NOTES');
  $notes = '' unless defined $notes;
  print length($notes), '|', substr($notes, 0, 20), "\n";
}
)",
                             "read.pl");
    ASSERT_TRUE(out.has_value()) << ReadFileBytes("err.txt");
    EXPECT_EQ(*out, "13|replaced memo\n" + std::to_string(c.blockSize - 8) + "|" +
                        std::string(20, 'k') + "\n3000|" + std::string(20, 'l') + "\n0|\n");
    // The kind decides which memo file exists, so both names are tried and the results of the
    // deletes are ignored.
    for (const char* file : {"notes.dbf", "notes.dbt", "notes.fpt"}) platform::DeleteFile(file);
  }
}

}  // namespace
}  // namespace vorel::test
