#include "tests/browse/browser_fixture.h"

#include <QCoreApplication>
#include <fstream>
#include <iterator>

#include "components/uvrfds.h"
#include "tables/vrdbflow.h"
#include "vcl/db/field.h"

namespace vorel::test {

BrowserTest::BrowserTest() {
  application.OnException = [this](vcl::TObject&, const std::exception& e) {
    errors.push_back(e.what());
  };
  platform::Ui.messageBox = [this](std::string_view text, std::string_view, platform::MessageIcon,
                                   platform::MessageButtons buttons) {
    if (buttons == platform::MessageButtons::Ok) {
      errors.emplace_back(text);
      return platform::MessageResult::Ok;
    }
    questions.emplace_back(text);
    return answer;
  };
}

BrowserTest::~BrowserTest() {
  form.reset();
}

void BrowserTest::CreateFilms() {
  CreateTable(
      "films.DBF", {"title, C, 20, 0", "year, N, 4, 0", "director, C, 20, 0", "notes, M, 10, 0"},
      {{"Vertigo", "1958", "Hitchcock", ""},
       {"Alien", "1979", "Scott", ""},
       {"Brazil", "1985", "Gilliam", ""},
       {"Stalker", "1979", "Tarkovsky", ""}},
      {"TITLE,F,F,UPPER(title)", "", "YEAR,T,F,year", "", "DIRECTOR,F,F,director", "year>1970"});
}

void BrowserTest::CreateTable(const std::string& file, const std::vector<std::string>& fields,
                              const std::vector<std::vector<std::string>>& rows,
                              const std::vector<std::string>& indexList) {
  TVrDbf dbf;
  dbf.SetDbfFileName(file);
  dbf.SetDbfFields(fields);
  dbf.SetTableLanguage(tlAnsi);  // the texts are the bytes to store
  for (const std::string& line : indexList) dbf.IndexList().Add(line);
  dbf.Open();
  for (const auto& row : rows) {
    dbf.Append();
    for (size_t i = 0; i < row.size(); ++i)
      if (!row[i].empty()) dbf.Fields()[static_cast<int>(i)]->SetAsString(row[i]);
    dbf.Post();
  }
  dbf.Close();
}

void BrowserTest::Start(const std::string& table) {
  form = std::make_unique<browse::TBrowserForm>(nullptr);
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
  form->OpenTable(table);
  application.ProcessMessages();
}

void BrowserTest::Click(vcl::TButton* button) {
  QWidget* widget = button->Widget();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  application.ProcessMessages();
}

QLineEdit* BrowserTest::CellEditor() {
  return form->Grid->Widget()->findChild<QLineEdit*>();
}

void BrowserTest::TypeIntoCell(int column, const QString& text) {
  form->Grid->SetSelectedIndex(column);
  form->Grid->SetEditorMode(true);
  ASSERT_TRUE(form->Grid->EditorMode());
  CellEditor()->clear();
  TypeText(CellEditor(), text);
  QTest::keyClick(CellEditor(), Qt::Key_Return);
  application.ProcessMessages();
}

std::string BrowserTest::Position() const {
  const std::string status = form->StatusText();
  return status.substr(0, status.find("  -  "));
}

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PatchByte(const std::string& path, size_t offset, uint8_t byte) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.put(static_cast<char>(byte));
}

namespace {

size_t RecordOffset(const std::string& bytes, int record) {
  const size_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  const size_t recordLength = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11])
                                                                    << 8;
  return headerLength + static_cast<size_t>(record - 1) * recordLength;
}

}  // namespace

size_t FieldOffset(const std::string& bytes, int record, const std::vector<int>& widths,
                   int field) {
  size_t offset = RecordOffset(bytes, record) + 1;
  for (int i = 0; i < field; ++i) offset += static_cast<size_t>(widths[static_cast<size_t>(i)]);
  return offset;
}

std::string StoredField(const std::string& path, int record, const std::vector<int>& widths,
                        int field) {
  const std::string bytes = FileBytes(path);
  return bytes.substr(FieldOffset(bytes, record, widths, field),
                      static_cast<size_t>(widths[static_cast<size_t>(field)]));
}

void PatchField(const std::string& path, int record, const std::vector<int>& widths, int field,
                const std::string& stored) {
  const size_t offset = FieldOffset(FileBytes(path), record, widths, field);
  for (size_t i = 0; i < stored.size(); ++i)
    PatchByte(path, offset + i, static_cast<uint8_t>(stored[i]));
}

char DeletedFlag(const std::string& path, int record) {
  const std::string bytes = FileBytes(path);
  return bytes[RecordOffset(bytes, record)];
}

}  // namespace vorel::test
