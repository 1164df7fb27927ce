#include "tests/components/component_fixture.h"

#include <fstream>
#include <iterator>

#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "vcl/db/fieldtypes.h"

namespace vorel::test {

const std::vector<std::string> MovieFields = {"title, C, 20, 0", "year, N, 4, 0",
                                              "premiere, D, 10, 0"};

namespace {

// Reads a little-endian number, starting from the highest byte: 22 00 in hex gives 34. The cast
// keeps bytes from 80 up from being sign-extended into the result.
uint32_t LE(const std::string& bytes, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

}  // namespace

StoredTable ReadStoredTable(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  StoredTable table;
  if (bytes.size() < 32) return table;
  table.count = LE(bytes, 4, 4);
  table.headerLength = static_cast<uint16_t>(LE(bytes, 8, 2));
  table.recordLength = static_cast<uint16_t>(LE(bytes, 10, 2));
  for (size_t at = 32; at + 32 <= table.headerLength && bytes[at] != 0x0D; at += 32) {
    StoredTable::Field field;
    field.name = std::string(bytes.data() + at, strnlen(bytes.data() + at, 11));
    field.type = bytes[at + 11];
    field.length = static_cast<uint8_t>(bytes[at + 16]);
    field.decimals = static_cast<uint8_t>(bytes[at + 17]);
    if (field.type == 'C' && field.decimals != 0) {  // FoxPro's C fields longer than 255
      field.length = static_cast<uint16_t>(field.length + 256 * field.decimals);
      field.decimals = 0;
    }
    table.fields.push_back(field);
  }
  for (uint32_t r = 0; r < table.count; ++r) {
    const size_t at = table.headerLength + size_t{r} * table.recordLength;
    if (at + table.recordLength > bytes.size()) break;
    StoredRecord record;
    record.flag = bytes[at];
    size_t offset = at + 1;
    for (const auto& field : table.fields) {
      record.fields.push_back(bytes.substr(offset, field.length));
      offset += field.length;
    }
    table.records.push_back(record);
  }
  return table;
}

// For another kind of field min and max stay as the caller had them. 64-bit limits pass through
// double and are exact up to 2^53.
bool RangeOf(vcl::TField& field, double& min, double& max) {
  if (auto* integer = dynamic_cast<vcl::TIntegerField*>(&field)) {
    min = integer->MinValue();
    max = integer->MaxValue();
  } else if (auto* large = dynamic_cast<vcl::TLargeintField*>(&field)) {
    min = static_cast<double>(large->MinValue());
    max = static_cast<double>(large->MaxValue());
  } else if (auto* number = dynamic_cast<vcl::TFloatField*>(&field)) {
    min = number->MinValue();
    max = number->MaxValue();
  } else {
    return false;
  }
  return true;
}

// A field of another kind is left alone without notice. For integer fields the cast drops any
// fraction.
void SetRange(vcl::TField& field, double min, double max) {
  if (auto* integer = dynamic_cast<vcl::TIntegerField*>(&field)) {
    integer->SetMinValue(static_cast<int32_t>(min));
    integer->SetMaxValue(static_cast<int32_t>(max));
  } else if (auto* large = dynamic_cast<vcl::TLargeintField*>(&field)) {
    large->SetMinValue(static_cast<int64_t>(min));
    large->SetMaxValue(static_cast<int64_t>(max));
  } else if (auto* number = dynamic_cast<vcl::TFloatField*>(&field)) {
    number->SetMinValue(min);
    number->SetMaxValue(max);
  }
}

ComponentTest::ComponentTest() : savedUi_(platform::Ui) {
  RaiseOnError = true;  // an engine error fails the test instead of ending the process
  // Dates as MM/DD/YYYY whatever the machine's locale.
  CenturyOn = 1;
  SetDateType(0);
  // The hooks capture this fixture, so they must not outlive it. Each box is answered with Ok,
  // whatever buttons it offers.
  platform::Ui.messageBox = [this](std::string_view text, std::string_view, platform::MessageIcon,
                                   platform::MessageButtons) {
    messages_.emplace_back(text);
    return platform::MessageResult::Ok;
  };
  platform::Ui.terminate = [this] { ++terminateCalls_; };
}

ComponentTest::~ComponentTest() {
  platform::Ui = savedUi_;
}

std::unique_ptr<TVrDbf> ComponentTest::MovieDbf(const std::string& file) {
  auto dbf = std::make_unique<TVrDbf>();
  dbf->SetName("VrDbf1");
  dbf->SetDbfFields(MovieFields);
  dbf->SetDbfFileName(file);
  return dbf;
}

void ComponentTest::CreateMovies(
    const std::vector<std::tuple<std::string, int, std::string>>& movies) {
  auto dbf = MovieDbf();
  dbf->Open();
  for (const auto& [title, year, premiere] : movies) {
    dbf->Append();
    dbf->FieldByName("title").SetAsString(title);
    dbf->FieldByName("year").SetAsInteger(year);
    dbf->FieldByName("premiere").SetText(premiere);
    dbf->Post();
  }
  // Closes the table so that a test can open the file anew or read its bytes.
  dbf->Close();
}

std::vector<std::string> ComponentTest::TakeMessages() {
  std::vector<std::string> taken;
  // The swap empties the list, so the next call returns just the boxes shown since this one.
  taken.swap(messages_);
  return taken;
}

}  // namespace vorel::test
