// File names that are not ASCII: the window's title and the file dialog take the path's own
// bytes (UTF-8), not the table's code page, which may hold none of its characters.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>

#include "tests/browse/browser_fixture.h"

namespace vorel::test {
namespace {

constexpr size_t LanguageDriverOffset = 29;

TEST_F(BrowserTest, TheTitleAndTheFileDialogKeepAPathsOwnBytes) {
  const std::string folder = "Фильмы", first = folder + "/кино.DBF",
                    second = folder + "/второй.DBF";
  std::filesystem::create_directory(folder);
  for (const std::string& table : {first, second}) {
    CreateTable(table, {"title, C, 10, 0"}, {{"Alien"}});
    PatchByte(table, LanguageDriverOffset, 0x03);  // cp1252: no Cyrillic letter in it
  }
  Start(first);
  ASSERT_TRUE(form->Table()->Active());
  EXPECT_EQ(form->CodePage(), 1252);
  EXPECT_EQ(form->Widget()->windowTitle(), QString::fromUtf8("Vorel table browser - " + first));

  // The dialog opens in the shown table's folder and hands back the chosen name as it is.
  QString dialogFolder;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialogFolder = dialog->directory().absolutePath();
    dialog->selectFile(QString::fromUtf8(second));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  form->ChooseTable();
  application.ProcessMessages();
  EXPECT_EQ(dialogFolder.toStdString(), std::filesystem::absolute(folder).string());
  ASSERT_TRUE(form->Table() && form->Table()->Active()) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(std::filesystem::path(form->Table()->DbfFileName()).filename().string(), "второй.DBF");
  EXPECT_TRUE(form->Widget()->windowTitle().endsWith(QString::fromUtf8("второй.DBF")))
      << form->Widget()->windowTitle().toStdString();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(BrowserTest, MessagesShowPathsInUtf8AndTheRestInTheTablesPage) {
  const std::string folder = "Фильмы", table = folder + "/кино.DBF";
  std::filesystem::create_directory(folder);
  CreateTable(table, {"title, C, 10, 0"}, {{"Alien"}});
  PatchByte(table, LanguageDriverOffset, 0x26);  // cp866
  Start(table);
  ASSERT_TRUE(form->Table()->Active());
  ASSERT_EQ(form->CodePage(), 866);
  // "Жанр" in cp866, then the index's path as the engine names it.
  const std::string message = "\x86\xA0\xAD\xE0: " + folder + "/кино.MDX  [Use]";
  EXPECT_EQ(application.ShownMessageText(message), "Жанр: " + folder + "/кино.MDX  [Use]");
  // A file of the folder other than the table's keeps the folder's bytes.
  EXPECT_EQ(application.ShownMessageText(folder + "/\x86.DBF"), folder + "/Ж.DBF");

  // A table that does not open: its path in the message box as given.
  std::string shown;
  application.OnException = [&](vcl::TObject&, const std::exception& error) {
    shown = application.ShownMessageText(error.what());
  };
  form->OpenTable(folder + "/нет.DBF");
  EXPECT_NE(shown.find(folder + "/нет.DBF"), std::string::npos) << shown;
}

}  // namespace
}  // namespace vorel::test
