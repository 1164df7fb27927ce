// DbfFields: field definition lines, their normalisation, creating a table from them and
// rewriting them from an open table.
#include <cstring>

#include "components/ucommon.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tables/vrdbflow.h"
#include "vcl/core/exception.h"

namespace vorel {

namespace {

// Converts between definition lines of the form "name, type, length, decimals" and FieldInfo
// records. CreateFromDbfFields parses each line with ParseDbfField, which passes it through
// FixFieldDef, and creates the table once the whole list has been accepted. FillDbfFields goes the
// other way, from an open table to lines, through the same correction.
constexpr size_t MaxDefinitionLines = 256;
// Lines of type X count towards the line limit but not this one, so 256 lines pass only if at
// least one is of type X.
constexpr size_t MaxDefinitions = 255;

// Item n (from 1) of a definition line: the text after the (n-1)-th comma up to the next one;
// the fourth item runs to the end of the line.
std::string LineItem(std::string_view line, int n) {
  // In "NAME, C, 10, 0" item 3 lies between the second and third commas and comes back trimmed as
  // "10"; a missing item comes back empty.
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  const size_t end = n == 4 ? line.size() : std::min(line.find(',', start), line.size());
  return TrimBoth(line.substr(start, end - start));
}

uint8_t ByteItem(std::string_view item) {
  const int16_t value = ValInt16(item);
  // Checked before narrowing: 300 throws here, where the cast alone would make it 44.
  if (value < 0 || value > 255) throw vcl::ERangeError();
  return static_cast<uint8_t>(value);
}

bool IsDefinedType(char type) {
  // strchr also matches the closing zero of its string, so a zero type has to be excluded first.
  return type != '\0' && std::strchr("CDFLMN", type) != nullptr;
}

std::string DefinitionLine(const FieldInfo& d) {
  return d.name + ", " + std::string(1, d.type) + ", " + std::to_string(d.length) + ", " +
         std::to_string(d.decimals);
}

}  // namespace

bool TVrDataSet::ParseDbfField(std::string_view line, FieldInfo& definition) {
  const std::string name = LineItem(line, 1).substr(0, MaxFieldNameLength);
  const std::string type = LineItem(line, 2);
  FieldInfo d;
  d.name = name;
  // A blank is no defined type, so FixFieldDef turns a missing type into C.
  d.type = type.empty() ? ' ' : type[0];
  d.length = ByteItem(LineItem(line, 3));
  d.decimals = ByteItem(LineItem(line, 4));
  // Tested after the numbers are read, so a length or decimals out of range throws even on an X
  // line. The caller's definition stays unchanged.
  if (d.type == 'X') return false;
  if (MemoAsInteger() && d.type == 'M') {
    d.type = 'N';
    d.length = 10;
    d.decimals = 0;
  }
  FixFieldDef(d);
  definition = d;
  return true;
}

void TVrDataSet::FixFieldDef(FieldInfo& definition) {
  // Changed before the copy is taken, so this replacement alone raises no warning.
  if (definition.type == 'B' || definition.type == 'G' || definition.type == 'P')
    definition.type = 'M';
  FieldInfo corrected = definition;
  if (!IsDefinedType(corrected.type)) corrected.type = 'C';
  if (corrected.type == 'N') {
    // N 25,19 becomes 20,18 and passes the next test with exactly two places left; N 5,4 leaves
    // only one and becomes 5,3.
    if (corrected.length > 20) corrected.length = 20;
    if (corrected.decimals > 18) corrected.decimals = 18;
    // At least two places before the decimals (sign and digit), counted on the corrected length.
    if (corrected.decimals != 0 && corrected.length - corrected.decimals < 2)
      corrected.decimals = static_cast<uint8_t>(corrected.length > 2 ? corrected.length - 2 : 0);
  } else if (corrected.type == 'C' && corrected.length > 254) {
    corrected.length = 254;
    corrected.decimals = 0;
  }
  if (corrected.type == definition.type && corrected.length == definition.length &&
      corrected.decimals == definition.decimals)
    return;
  ShowDbfWarning(
      "Invalid field definition for %s: %s,%s,%d,%d. Will use corrected definition: %s,%s,%d,%d",
      {Name(), definition.name, std::string(1, definition.type), std::to_string(definition.length),
       std::to_string(definition.decimals), corrected.name, std::string(1, corrected.type),
       std::to_string(corrected.length), std::to_string(corrected.decimals)});
  definition.type = corrected.type;
  definition.length = corrected.length;
  definition.decimals = corrected.decimals;
}

bool TVrDataSet::CreateFromDbfFields() {
  if (!dbfFields_) {
    ShowDbfWarning("DbfFieldList is Nil trying to create a database");
    return false;
  }
  if (dbfFields_->Count() <= 0) {
    ShowDbfWarning("FieldList.Count is <= 0 trying to create a database");
    return false;
  }
  if (static_cast<size_t>(dbfFields_->Count()) > MaxDefinitionLines) throw vcl::ERangeError();
  std::vector<FieldInfo> definitions;
  for (int i = 0; i < dbfFields_->Count(); ++i) {
    const std::string line = dbfFields_->Get(i);
    // One malformed line abandons the whole creation; nothing has been written at this point.
    if (CountOccurrences(",", line) != 3) return false;
    FieldInfo definition;
    if (!ParseDbfField(line, definition)) continue;  // type X: the slot stays free
    if (definitions.size() == MaxDefinitions) throw vcl::ERangeError();
    definitions.push_back(definition);
  }
  const QuietErrors quiet;
  DbfFile work;
  CreateDbf(work, dbfFileName_, definitions);  // a name beyond the capacities is refused
  // CreateDbf's outcome is read from LastError, so nothing that could change it may come between
  // the two.
  return LastError == 0;
}

void TVrDataSet::FillDbfFields(const WorkArea& wa) {
  // Outside design mode the application's own list is left as it is.
  if (!designing_) return;
  dbfFields_->BeginUpdate();
  dbfFields_->Clear();
  const int count = static_cast<int>(wa.file.fields.size());
  for (int n = 1; n <= count; ++n) {
    FieldInfo d;
    for (char c : FieldIn(wa, n)) d.name += LoCaseChar(c);
    d.name = d.name.substr(0, MaxFieldNameLength);
    d.type = FieldTypeIn(wa, n);
    d.length = FieldLenIn(wa, n);
    d.decimals = FieldDecIn(wa, n);
    FixFieldDef(d);
    dbfFields_->Add(DefinitionLine(d));
  }
  dbfFields_->EndUpdate();
}

}  // namespace vorel
