// Build index from the browser's dialog: the typed tags join the index's other tags, a tag of
// the same name is replaced only when the user says so, the header names the index, failures
// are shown; the progress window names the tag and its bar only grows.
#include <QComboBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>

#include "components/ui/index_build_window.h"
#include "indexes/vrndx.h"
#include "platform/file.h"
#include "tests/browse/browser_fixture.h"

namespace vorel::test {
namespace {

constexpr size_t ProductionIndexFlagOffset = 28;

std::vector<std::string> TagNames() {
  std::vector<std::string> names;
  for (const TagDefinition& tag : ReadTagDefinitions("films.MDX")) names.push_back(tag.name);
  return names;
}

std::string KeyOf(const std::string& name) {
  for (const TagDefinition& tag : ReadTagDefinitions("films.MDX"))
    if (tag.name == name) return tag.keyExpression;
  return std::string();
}

void TypeIndexList(browse::TBrowserForm& form, const char* lines) {
  static_cast<QPlainTextEdit*>(form.IndexDialog->Lines->Widget())->setPlainText(lines);
}

TEST_F(BrowserTest, TheDialogAddsTagsKeepsTheOthersAndAsksBeforeReplacing) {
  CreateFilms();
  PatchByte("films.DBF", ProductionIndexFlagOffset, 1);
  Start("films.DBF");
  Click(form->IndexButton);
  ASSERT_NE(form->IndexDialog, nullptr);
  EXPECT_TRUE(form->IndexDialog->Visible());

  // A new tag and one of the same name as an existing tag; the user declines the replacement.
  TypeIndexList(*form, "director,F,F,UPPER(director)\n\nDECADE,F,F,INT(year/10)\n");
  answer = platform::MessageResult::No;
  Click(form->IndexDialog->BuildButton);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("DIRECTOR"), std::string::npos) << questions[0];
  EXPECT_EQ(TagNames(), (std::vector<std::string>{"TITLE", "YEAR", "DIRECTOR"}));
  EXPECT_EQ(KeyOf("DIRECTOR"), "director");

  answer = platform::MessageResult::Yes;
  Click(form->IndexButton);
  Click(form->IndexDialog->BuildButton);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(TagNames(), (std::vector<std::string>{"TITLE", "YEAR", "DIRECTOR", "DECADE"}));
  EXPECT_EQ(KeyOf("DIRECTOR"), "UPPER(director)");
  auto* orders = static_cast<QComboBox*>(form->OrderBox->Widget());
  ASSERT_EQ(orders->count(), 5);
  orders->setCurrentIndex(4);  // DECADE
  application.ProcessMessages();
  EXPECT_EQ(form->Table()->FieldByName("year").AsInteger(), 1958);
  form.reset();
  EXPECT_EQ(FileBytes("films.DBF")[ProductionIndexFlagOffset], 1);
}

TEST_F(BrowserTest, TheBuildSetsTheHeaderFlagAndReportsWhatFails) {
  CreateFilms();
  std::filesystem::remove("films.MDX");
  PatchByte("films.DBF", ProductionIndexFlagOffset, 0);
  // A semaphore file left behind today by a program that is gone.
  std::ofstream("films.@S@", std::ios::binary) << std::string(4, '\0');
  Start("films.DBF");
  EXPECT_EQ(static_cast<QComboBox*>(form->OrderBox->Widget())->count(), 1);
  form->BuildIndex({"YEAR,F,F,year", ""});
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(TagNames(), std::vector<std::string>{"YEAR"});
  EXPECT_EQ(static_cast<QComboBox*>(form->OrderBox->Widget())->count(), 2);

  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"LONGERTHANTEN,F,F,year", ""}, "LONGERTHANTEN"},
      {{"BAD,F,F,year+", ""}, "BAD"},
      {{"COND,F,F,year", "year"}, "not logical"},
      {{"", ""}, "No tag"},
  };
  for (const auto& [lines, named] : refused) {
    errors.clear();
    form->BuildIndex(lines);
    ASSERT_EQ(errors.size(), 1u) << lines[0];
    EXPECT_NE(errors[0].find(named), std::string::npos) << errors[0];
    EXPECT_EQ(TagNames(), std::vector<std::string>{"YEAR"});
    EXPECT_TRUE(form->Table()->Active());
  }
  form.reset();
  EXPECT_EQ(FileBytes("films.DBF")[ProductionIndexFlagOffset], 1);

  // Another program has the table open (shared): the exclusive build is refused with a message.
  Start("films.DBF");
  platform::PlatformFile other;
  ASSERT_EQ(other.Open("films.DBF", {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
  errors.clear();
  form->BuildIndex({"TITLE,F,F,title", ""});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("another program has the table open"), std::string::npos) << errors[0];
  other.Close();
  EXPECT_EQ(TagNames(), std::vector<std::string>{"YEAR"});
  ASSERT_NE(form->Table(), nullptr);
  EXPECT_TRUE(form->Table()->Active());

  // An index file that does not read: its tags cannot be kept, so nothing is built.
  form.reset();
  std::ofstream("films.MDX", std::ios::binary | std::ios::trunc) << std::string(600, 'x');
  PatchByte("films.DBF", ProductionIndexFlagOffset, 0);
  Start("films.DBF");
  errors.clear();
  form->BuildIndex({"TITLE,F,F,title", ""});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
  EXPECT_EQ(FileBytes("films.MDX"), std::string(600, 'x'));
}

TEST_F(BrowserTest, TheProgressWindowNamesTheTagAndItsBarOnlyGrows) {
  TIndexBuildWindow window(nullptr, "Indexing films.MDX...", {"TITLE", "YEAR"}, 100);
  EXPECT_EQ(window.Caption(), "Indexing films.MDX...");
  EXPECT_EQ(window.Text(), "Tag TITLE (1 of 2): 0%");
  int filled = window.BarFilled();
  for (int step = 1; step <= 200; ++step) {
    window.Step();
    EXPECT_GE(window.BarFilled(), filled);
    filled = window.BarFilled();
    if (step == 50) {
      EXPECT_EQ(window.Text(), "Tag TITLE (1 of 2): 25%");
      const char* binaryDir = std::getenv("VOREL_TEST_BINARY_DIR");
      if (binaryDir)
        window.Widget()->grab().save(
            QString::fromStdString(std::string(binaryDir) + "/progress.png"), "PNG");
    } else if (step == 150) {
      EXPECT_EQ(window.Text(), "Tag YEAR (2 of 2): 75%");
    }
  }
  EXPECT_EQ(window.Percent(), 100);
  EXPECT_EQ(window.BarFilled(), TIndexBuildWindow::BarWidth - 4);
  window.Step();  // more calls than announced keep it full
  EXPECT_EQ(window.Percent(), 100);
}

}  // namespace
}  // namespace vorel::test
