// Memo fields read and written through the framework's BLOB streams: the three stream modes,
// the reference the record keeps, the field-change announcement, code-page translation, and
// what another DBF library reads back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/file_syscalls.h"
#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"
#include "vcl/core/exception.h"

namespace vorel::test {
namespace {

// Gives the raw file content, or an empty string if the file cannot be opened.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Supplies a table with a memo field and a look at the reference stored in its record. The file
// names are relative, so the files land in the fresh directory that the base fixture provides.
class BlobStreamTest : public ComponentTest {
 protected:
  // notes.DBF with a title and a memo field, one record per title, memos empty.
  std::unique_ptr<TVrDbf> NotesDbf(const std::vector<std::string>& titles) {
    auto dbf = std::make_unique<TVrDbf>();
    dbf->SetName("Notes");
    dbf->SetDbfFileName("notes.DBF");
    dbf->SetDbfFields(std::vector<std::string>{"title, C, 20, 0", "notes, M, 10, 0"});
    // The file does not exist yet, so opening creates it from the field lines; the name and the
    // fields must therefore be set first.
    dbf->Open();
    for (const std::string& title : titles) {
      dbf->Append();
      dbf->FieldByName("title").SetAsString(title);
      dbf->Post();
    }
    // After the appends the last title is current; the tests count on starting at the first.
    dbf->First();
    return dbf;
  }
  // Returns the memo field's text in the record itself, blanks included, and not the memo. Records
  // count from 0, and a missing record or field throws through at().
  static std::string StoredMemoField(int record) {
    return ReadStoredTable("notes.DBF").records.at(static_cast<size_t>(record)).fields.at(1);
  }
};

TEST_F(BlobStreamTest, AMemoEditedThroughTheDatasetIsReadBackAfterReopening) {
  auto dbf = NotesDbf({"Alien", "Brazil"});
  dbf->Next();
  dbf->Edit();
  dbf->FieldByName("notes").SetAsString("Terry Gilliam\r\nmost of 1985");
  dbf->Post();
  dbf->Close();
  dbf->Open();
  dbf->First();
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "");
  EXPECT_TRUE(dbf->FieldByName("notes").IsNull());  // no memo: shown as "(Memo)"
  EXPECT_EQ(dbf->FieldByName("notes").DisplayText(), "(Memo)");
  dbf->Next();
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "Terry Gilliam\r\nmost of 1985");
  EXPECT_FALSE(dbf->FieldByName("notes").IsNull());
  EXPECT_EQ(dbf->FieldByName("notes").DisplayText(), "(MEMO)");
  dbf->Close();
  std::ofstream("read.pl") << "use XBase;\n"
                              "my $t = XBase->new('notes.DBF') or die XBase->errstr;\n"
                              "for my $i (0 .. $t->last_record) {\n"
                              "  my ($deleted, $title, $notes) = $t->get_record($i);\n"
                              "  $notes = '' unless defined $notes;\n"
                              "  $notes =~ s/\\r\\n/|/g;\n"
                              "  print \"$title:$notes\\n\";\n"
                              "}\n";
  EXPECT_EQ(RunCommand("perl read.pl 2>&1"), "Alien:\nBrazil:Terry Gilliam|most of 1985\n");
}

TEST_F(BlobStreamTest, AWriteStreamLeftUnwrittenEmptiesTheMemoAndAnnouncesTheChange) {
  auto dbf = NotesDbf({"Alien"});
  dbf->Edit();
  dbf->FieldByName("notes").SetAsString("first");
  dbf->Post();
  int changes = 0;
  // The counter is attached after the first text was posted, so it counts the stream's change
  // alone.
  dbf->FieldByName("notes").OnChange = [&](vcl::TField&) { ++changes; };
  dbf->Edit();
  { auto stream = dbf->CreateBlobStream(&dbf->FieldByName("notes"), vcl::bmWrite); }
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(dbf->Modified());
  dbf->Post();
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "");
  // The reference in the record is blank too, so the record no longer points to the old text.
  EXPECT_EQ(TrimBoth(StoredMemoField(0)), "");
}

TEST_F(BlobStreamTest, ReadAndUnwrittenReadWriteStreamsKeepTheRecordsMemo) {
  auto dbf = NotesDbf({"Alien"});
  dbf->Edit();
  dbf->FieldByName("notes").SetAsString("kept");
  dbf->Post();
  // The stored reference is kept for comparison: an equal text after the post would not show
  // whether the memo had been written again to another place.
  const std::string stored = StoredMemoField(0);
  int changes = 0;
  dbf->FieldByName("notes").OnChange = [&](vcl::TField&) { ++changes; };
  for (const vcl::TBlobStreamMode mode : {vcl::bmRead, vcl::bmReadWrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    dbf->Edit();
    {
      auto stream = dbf->CreateBlobStream(&dbf->FieldByName("notes"), mode);
      EXPECT_FALSE(static_cast<TVrBlobStream&>(*stream).Modified());
    }
    EXPECT_EQ(changes, 0);
    // The record is in edit state, but a stream that wrote nothing must not mark it as changed.
    EXPECT_FALSE(dbf->Modified());
    dbf->Post();
    EXPECT_EQ(StoredMemoField(0), stored);
    EXPECT_EQ(dbf->FieldByName("notes").AsString(), "kept");
  }
}

TEST_F(BlobStreamTest, AReadWriteStreamThatWritesGivesTheRecordTheNewMemo) {
  auto dbf = NotesDbf({"Alien"});
  dbf->Edit();
  {
    auto stream = dbf->CreateBlobStream(&dbf->FieldByName("notes"), vcl::bmReadWrite);
    // The length is given without the terminating zero, which would otherwise become part of the
    // memo.
    stream->WriteBuffer("written", 7);
  }
  dbf->Post();
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "written");
}

TEST_F(BlobStreamTest, TextIsTranslatedToTheOemPageOnlyForOemTables) {
  // The same é is byte E9 in the ANSI page and 82 in the OEM page. The dataset takes and returns
  // E9 in both cases; what differs is the byte in the memo file.
  struct Case {
    TVrTableLanguage language;
    char stored;
  } const cases[] = {{tlOem, '\x82'}, {tlAnsi, '\xE9'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    // Both files of the previous round must go, or Open would find the old table instead of
    // creating one in the new language.
    std::remove("notes.DBF");
    std::remove("notes.DBT");
    auto dbf = std::make_unique<TVrDbf>();
    dbf->SetDbfFileName("notes.DBF");
    dbf->SetDbfFields(std::vector<std::string>{"title, C, 20, 0", "notes, M, 10, 0"});
    dbf->SetTableLanguage(c.language);
    dbf->Open();
    dbf->Append();
    dbf->FieldByName("notes").SetAsString("Caf\xE9 noir");
    dbf->Post();
    EXPECT_EQ(dbf->FieldByName("notes").AsString(), "Caf\xE9 noir");
    // The memo file is read past the engine, so the table is closed first.
    dbf->Close();
    EXPECT_NE(FileBytes("notes.DBT").find(std::string("Caf") + c.stored + " noir"),
              std::string::npos);
  }
}

TEST_F(BlobStreamTest, ADbase3MemoIsReferencedByItsPositiveBlock) {
  const std::string make =
      "import dbf\n"
      "t = dbf.Table('old.dbf', 'title C(20); notes M', dbf_type='db3')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append(('first', 'from python'))\n"
      "t.close()\n";
  // Any output from Python, an import error included, stops the test here, before the engine opens
  // a table that may not exist.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"" + make + "\" 2>&1"), "");
  auto dbf = std::make_unique<TVrDbf>();
  dbf->SetDbfFileName("old.dbf");
  dbf->Open();
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "from python");
  dbf->Edit();
  dbf->FieldByName("notes").SetAsString("from the dataset");
  dbf->Post();
  dbf->Close();
  const std::string block = TrimBoth(ReadStoredTable("old.dbf").records.at(0).fields.at(1));
  ASSERT_FALSE(block.empty());
  // The reference is a number written as text, so a minus sign as its first character would mean a
  // negative block.
  EXPECT_NE(block[0], '-');
  const std::string read =
      "import dbf\n"
      "t = dbf.Table('old.dbf')\n"
      "t.open()\n"
      "print(t[0].notes)\n";
  // A second library follows the reference, which shows that the rewritten memo is readable
  // outside the engine.
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"" + read + "\" 2>&1"), "from the dataset\n");
}

TEST_F(BlobStreamTest, AFailingChangeHandlerReachesTheApplicationsHandlerNotTheCaller) {
  auto dbf = NotesDbf({"Alien"});
  std::vector<std::string> handled;
  // The handler is global and the replacement captures this test's locals, so the old one must be
  // put back before they go out of scope.
  auto saved = vcl::ApplicationExceptionHandler;
  vcl::ApplicationExceptionHandler = [&](const std::exception& e) { handled.push_back(e.what()); };
  dbf->FieldByName("notes").OnChange = [](vcl::TField&) { throw vcl::Exception("refused"); };
  dbf->Edit();
  EXPECT_NO_THROW(dbf->FieldByName("notes").SetAsString("text"));
  vcl::ApplicationExceptionHandler = saved;
  EXPECT_EQ(handled, std::vector<std::string>{"refused"});
  dbf->Post();
  // The exception came from the announcement, after the field had its value, so the new text
  // survives and can be posted.
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "text");
}

TEST_F(BlobStreamTest, AMemoThatCannotBeStoredFailsThePostAndTheRecordKeepsItsText) {
  auto dbf = NotesDbf({"Alien"});
  dbf->Edit();
  dbf->FieldByName("notes").SetAsString("kept");
  dbf->Post();
  struct Case {
    const char* what;
    bool padHeld;  // else the memo's flush fails
  } const cases[] = {{"the memo pad held by another program", true},
                     {"the memo file's flush fails", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dbf->Edit();
    dbf->FieldByName("notes").SetAsString("new text");
    bool failed = false;
    {
      platform::PlatformFile other;
      std::unique_ptr<platform::FileCallFailure> fault;
      if (c.padHeld) {
        ASSERT_EQ(other.Open("notes.DBT", {platform::Access::ReadWrite, platform::Share::DenyNone}),
                  0);
        ASSERT_EQ(other.Lock(10, 1), 0);
      } else {
        fault = std::make_unique<platform::FileCallFailure>(platform::FileCall::Sync, 1, EIO);
      }
      try {
        dbf->Post();
      } catch (const std::exception& e) {
        failed = true;
        if (c.padHeld) {
          EXPECT_NE(std::string(e.what()).find("notes"), std::string::npos) << e.what();
        }
      }
    }
    EXPECT_TRUE(failed) << "the post reports the memo it could not store";
    EXPECT_EQ(dbf->State(), vcl::dsEdit);
    EXPECT_EQ(dbf->FieldByName("notes").AsString(), "new text");
    EXPECT_EQ(TrimBoth(StoredMemoField(0)).empty(), false);
    // Once the memo file can be written again, the same post stores the text.
    dbf->Post();
    EXPECT_EQ(dbf->State(), vcl::dsBrowse);
    EXPECT_EQ(dbf->FieldByName("notes").AsString(), "new text");
    dbf->Close();
    dbf->Open();
    EXPECT_EQ(dbf->FieldByName("notes").AsString(), "new text");
    // Back to the old text for the next case.
    dbf->Edit();
    dbf->FieldByName("notes").SetAsString("kept");
    dbf->Post();
  }
}

TEST_F(BlobStreamTest, AnEditCancelledForgetsTheTextWrittenToItsMemo) {
  auto dbf = NotesDbf({"Alien"});
  dbf->Edit();
  dbf->FieldByName("notes").SetAsString("kept");
  dbf->Post();
  const std::string memoFile = FileBytes("notes.DBT");
  dbf->Edit();
  dbf->FieldByName("notes").SetAsString("dropped");
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "dropped");
  EXPECT_EQ(FileBytes("notes.DBT"), memoFile) << "nothing is written before the post";
  dbf->Cancel();
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "kept");
  dbf->Edit();
  dbf->FieldByName("notes").Clear();
  EXPECT_TRUE(dbf->FieldByName("notes").IsNull());
  dbf->Post();
  EXPECT_TRUE(dbf->FieldByName("notes").IsNull());
  EXPECT_EQ(TrimBoth(StoredMemoField(0)), "");
}

TEST_F(BlobStreamTest, StreamsLeaveTheCurrentWorkAreaAlone) {
  auto dbf = NotesDbf({"Alien"});
  // Makes an area other than the dataset's own current. The memo must still go to the dataset's
  // table, and 20 must be current again afterwards.
  Select(20);
  dbf->Edit();
  dbf->FieldByName("notes").SetAsString("elsewhere");
  dbf->Post();
  EXPECT_EQ(dbf->FieldByName("notes").AsString(), "elsewhere");
  EXPECT_EQ(CurrentArea, 20);
}

}  // namespace
}  // namespace vorel::test
