#include "demo/Unit1.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "components/ui/component_classes.h"
#include "runtime/timedate.h"

extern const std::string_view Unit1Form;

namespace {

// A length byte followed by at most capacity characters of text.
void WriteLengthPrefixed(char* destination, std::string_view text, uint8_t capacity) {
  const size_t length = std::min<size_t>(text.size(), capacity);
  destination[0] = static_cast<char>(length);
  std::memcpy(destination + 1, text.data(), length);
}

}  // namespace

TForm1::TForm1(vcl::TComponent* owner) : TForm(owner) {
  PublishField("Button1", Button1);
  PublishField("DBGrid1", DBGrid1);
  PublishField("VrDbf1", VrDbf1);
  PublishField("DataSource1", DataSource1);
  PublishMethod("Button1Click", [this](vcl::TObject& sender) { Button1Click(sender); });
  LoadDescription(Unit1Form);
}

void TForm1::Button1Click(vcl::TObject&) {
  // A table of another record size leaves the pointer unset (after reporting the mismatch when
  // the application handles errors itself): nothing may be written through it then.
  UserRecord = nullptr;
  VrDbf1->AssignUserPointer(UserRecord, MovieRecordSize);
  if (!UserRecord) return;
  VrDbf1->ClearRecord();
  WriteLengthPrefixed(UserRecord + PremiereOffset, vorel::TodayText(), PremiereCapacity);
  VrDbf1->ALock();
  VrDbf1->AppendRec();
  VrDbf1->UnLock();
}
