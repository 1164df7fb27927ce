// The browser shows and stores text in the table's own code page (the language-driver byte,
// else the OEM page): typed characters reach the file as that page's bytes, and a character the
// page lacks is refused with a message naming it.
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>

#include "platform/codepage.h"
#include "tests/browse/browser_fixture.h"

namespace vorel::test {
namespace {

constexpr size_t LanguageDriverOffset = 29;

TEST_F(BrowserTest, TextTypedIntoACp866RowIsStoredInCp866) {
  CreateTable("people.DBF", {"name, C, 12, 0", "city, C, 8, 0"}, {{"Ivan", "Moscow"}});
  PatchByte("people.DBF", LanguageDriverOffset, 0x26);  // cp866
  Start("people.DBF");
  ASSERT_TRUE(form->Table()->Active());
  EXPECT_EQ(form->CodePage(), 866);
  TypeIntoCell(0, QString::fromUtf8("Эдит Ж"));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(StoredField("people.DBF", 1, {12, 8}, 0), "\x9D\xA4\xA8\xE2 \x86      ");

  // É and the euro sign have no byte in cp866: refused, named, and nothing stored.
  for (const char* typed : {"Édith", "5 €"}) {
    errors.clear();
    TypeIntoCell(1, QString::fromUtf8(typed));
    ASSERT_EQ(errors.size(), 1u) << typed;
    EXPECT_NE(errors[0].find(typed[0] == '5' ? "U+20AC" : "U+00C9"), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("866"), std::string::npos) << errors[0];
    QTest::keyClick(CellEditor(), Qt::Key_Escape);  // the user gives up the edit
  }
  form.reset();
  EXPECT_EQ(StoredField("people.DBF", 1, {12, 8}, 1), "Moscow  ");
  EXPECT_EQ(StoredField("people.DBF", 1, {12, 8}, 0), "\x9D\xA4\xA8\xE2 \x86      ");
}

TEST_F(BrowserTest, ACp1252MemoShowsAndSavesItsOwnBytes) {
  CreateTable("notes.DBF", {"title, C, 10, 0", "notes, M, 10, 0"},
              {{"one",
                "\xDC"
                "ber caf\xE9 \x80"
                "5"}});
  PatchByte("notes.DBF", LanguageDriverOffset, 0x03);  // cp1252
  Start("notes.DBF");
  EXPECT_EQ(form->CodePage(), 1252);
  auto* pane = static_cast<QPlainTextEdit*>(form->MemoPane->Widget());
  EXPECT_EQ(pane->toPlainText().toStdString(), "Über café €5");
  pane->setPlainText(QString::fromUtf8("Über café €5, déjà"));
  Click(form->SaveMemoButton);
  EXPECT_TRUE(errors.empty()) << errors.front();
  // A character outside cp1252 is refused and the memo keeps what it had.
  pane->setPlainText(QString::fromUtf8("Жук"));
  Click(form->SaveMemoButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("U+0416"), std::string::npos) << errors[0];
  form.reset();

  const std::string memo = FileBytes("notes.DBT");
  EXPECT_NE(memo.find("\xDC"
                      "ber caf\xE9 \x80"
                      "5, d\xE9j\xE0"),
            std::string::npos);
  EXPECT_EQ(memo.find("\x9A"), std::string::npos);
}

TEST_F(BrowserTest, ACp1251TableShowsCyrillicAndFindsWhatIsTypedInIt) {
  CreateTable("names.DBF", {"name, C, 16, 0"},
              {{"\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2"}, {"\xC0\xED\xED\xE0"}},
              {"NAME,F,F,UPPER(name)", ""});
  PatchByte("names.DBF", LanguageDriverOffset, 0xC9);  // cp1251
  Start("names.DBF");
  EXPECT_EQ(form->CodePage(), 1251);
  form->ChooseOrder(0);
  EXPECT_EQ(platform::AnsiToUtf8(form->Grid->CellText(0, 0)), "Иван Петров");
  if (const char* binaryDir = std::getenv("VOREL_TEST_BINARY_DIR"))
    form->Widget()->grab().save(QString::fromStdString(std::string(binaryDir) + "/cp1251.png"));
  form->ChooseOrder(1);
  TypeText(form->FindEdit->Widget(), QString::fromUtf8("иван"));
  Click(form->FindButton);
  EXPECT_EQ(Position(), "Record 1 of 2");
  EXPECT_EQ(form->StatusText().find("Not found"), std::string::npos);
}

TEST_F(BrowserTest, ATableWithoutDriverByteIsInTheOemPage) {
  CreateTable("plain.DBF", {"name, C, 8, 0"},
              {{"\x8E"
                "rger"}});  // Ä in cp437
  PatchByte("plain.DBF", LanguageDriverOffset, 0);
  Start("plain.DBF");
  EXPECT_EQ(form->CodePage(), 437);
  EXPECT_EQ(platform::AnsiToUtf8(form->Grid->CellText(0, 0)), "Ärger");
  form.reset();
  EXPECT_EQ(platform::AnsiCodePage(), 1252);  // the locale's pair is back
}

// The grid converts a byte at a time: a Big5 table is shown in the locale's page and opened
// read-only, so that no half of a character is ever written.
TEST_F(BrowserTest, ADoubleByteTableIsShownReadOnly) {
  CreateTable("big5.DBF", {"name, C, 8, 0"}, {{"\xA5\x78\xA5\x5F"}});
  PatchByte("big5.DBF", LanguageDriverOffset, 0x78);  // cp950
  Start("big5.DBF");
  ASSERT_TRUE(form->Table() && form->Table()->Active());
  EXPECT_EQ(form->CodePage(), 1252);
  EXPECT_TRUE(form->Table()->ReadOnly());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.front().find("Code page 950 is not known here"), std::string::npos)
      << errors.front();
}

// --codepage: a table whose header names no page is read in the one given (a byte that names one
// still wins).
TEST_F(BrowserTest, ATableWithoutDriverByteIsInThePageGiven) {
  CreateTable("names.DBF", {"name, C, 16, 0"}, {{"\xC0\xED\xED\xE0"}});
  PatchByte("names.DBF", LanguageDriverOffset, 0);
  form = std::make_unique<browse::TBrowserForm>(nullptr);
  form->SetFallbackCodePage(1251);
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
  form->OpenTable("names.DBF");
  application.ProcessMessages();
  EXPECT_EQ(form->CodePage(), 1251);
  EXPECT_EQ(platform::AnsiToUtf8(form->Grid->CellText(0, 0)), "Анна");
  PatchByte("names.DBF", LanguageDriverOffset, 0x65);  // cp866
  form->OpenTable("names.DBF");
  EXPECT_EQ(form->CodePage(), 866);
}

}  // namespace
}  // namespace vorel::test
