#pragma once
// Unit Unit1: the demonstration form. A grid shows movie.DBF through a data source; the button
// "Press Me!" appends a record with today's date by filling the table component's typed record
// directly, past the grid and the dataset's own insert and post.
#include <cstdint>

#include "components/uvrfds.h"
#include "vcl/db/datasource.h"
#include "vcl/forms/dbgrids.h"
#include "vcl/forms/forms.h"
#include "vcl/forms/stdctrls.h"

// The typed record of movie.DBF (title C 20, year N 4 0, premiere D): the deleted flag, the
// title with its length byte, the year as a 32-bit integer, the premiere as a length-prefixed
// date text of at most 10 characters.
constexpr uint16_t MovieRecordSize = 37;
constexpr uint16_t PremiereOffset = 26;
constexpr uint8_t PremiereCapacity = 10;

class TForm1 : public vcl::TForm {
 public:
  // Reads the embedded description: the components, their properties, then the table opens.
  explicit TForm1(vcl::TComponent* owner);

  vcl::TButton* Button1 = nullptr;
  vcl::TDBGrid* DBGrid1 = nullptr;
  vorel::TVrDbf* VrDbf1 = nullptr;
  vcl::TDataSource* DataSource1 = nullptr;

  // Appends a record with a blank title, year 0 and today's date.
  void Button1Click(vcl::TObject& sender);
};

inline TForm1* Form1 = nullptr;

// The user record pointer: after the first click it addresses the component's typed record.
inline char* UserRecord = nullptr;
