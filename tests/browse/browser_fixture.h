#pragma once
// The browser driven as a user drives it, offscreen: one window per test over tables the test
// writes, errors and questions caught instead of shown.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "browse/browser_form.h"
#include "platform/ui.h"
#include "runtime/units.h"
#include "tests/support/temp_dir.h"
#include "vcl/forms/application.h"

namespace vorel::test {

class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest();
  ~BrowserTest() override;

  // films.DBF: title, year, director and a memo of notes, with three tags.
  void CreateFilms();
  // A table of the fields (DbfFields lines) holding the rows (one text per field, "" blank).
  void CreateTable(const std::string& file, const std::vector<std::string>& fields,
                   const std::vector<std::vector<std::string>>& rows,
                   const std::vector<std::string>& indexList = {});
  void Start(const std::string& table);
  void Click(vcl::TButton* button);
  // Types text into the grid's cell of column in the current row and presses Return.
  void TypeIntoCell(int column, const QString& text);
  // The grid's in-place editor.
  QLineEdit* CellEditor();
  std::string Title() { return form->Table()->FieldByName("title").AsString(); }
  // The status line up to its first "  -  " (the record position).
  std::string Position() const;

  TempDir dir;
  EngineScope engine;
  vcl::TApplication application;
  std::unique_ptr<browse::TBrowserForm> form;
  std::vector<std::string> errors;
  // Questions asked and the answer given to each.
  std::vector<std::string> questions;
  platform::MessageResult answer = platform::MessageResult::Yes;
};

// Types text into widget key by key, any characters (QTest::keyClicks takes ASCII only).
void TypeText(QWidget* widget, const QString& text);
// The bytes of a file, or of part of it.
std::string FileBytes(const std::string& path);
// Writes byte at offset of a file.
void PatchByte(const std::string& path, size_t offset, uint8_t byte);
// The stored bytes of field (0-based field number) of record (1-based) of a table whose field
// widths are given, as the file holds them.
std::string StoredField(const std::string& path, int record, const std::vector<int>& widths,
                        int field);
// Overwrites the stored bytes of a field as StoredField finds them.
void PatchField(const std::string& path, int record, const std::vector<int>& widths, int field,
                const std::string& bytes);
// The deletion flag of record (1-based) as the file holds it.
char DeletedFlag(const std::string& path, int record);

}  // namespace vorel::test
