// Locate and Continue: sequential search on a field's stored text.
#include <charconv>
#include <cmath>

#include "runtime/timedate.h"
#include "runtime/vrutils.h"
#include "tables/dbf4_internal.h"

namespace vorel {

// ---- Values ----------------------------------------------------------------------------------

std::string LocateValue::AsText() const {
  switch (kind_) {
    case Kind::Text:
      return text_;
    case Kind::Logical:
      return logical_ ? "T" : "F";
    case Kind::Number:
      break;
  }
  // Whole numbers print without a decimal part: 42.0 gives "42", while 2.5 goes on to the
  // six-decimal form. The 1e15 bound keeps the cast within int64_t.
  if (number_ == std::floor(number_) && std::fabs(number_) < 1e15)
    return std::to_string(static_cast<int64_t>(number_));
  return StoredNumberText(number_, 6);  // what to_string gave, without the C locale's point
}

double LocateValue::AsNumber() const {
  switch (kind_) {
    case Kind::Number:
      return number_;
    case Kind::Logical:
      return logical_ ? 1 : 0;
    case Kind::Text:
      break;
  }
  std::string text = text_;
  CleanNumText(text);
  double number = 0;
  // Text with nothing left after cleaning counts as 0. If from_chars cannot convert the rest,
  // number also keeps its initial 0.
  if (text.empty()) return 0;
  // CleanNumText leaves digits, a leading "-" and "." as point: no locale involved.
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

bool LocateValue::AsLogical() const {
  switch (kind_) {
    case Kind::Logical:
      return logical_;
    case Kind::Number:
      return number_ != 0;
    case Kind::Text:
      break;
  }
  // Only the first letter after trimming decides: "Yes" and "true" are true, while "1" and empty
  // text are false.
  const std::string t = TrimBoth(text_);
  return !t.empty() && (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y');
}

// ---- Search state ----------------------------------------------------------------------------

namespace {

// The options and value of the last Locate, kept so that Continue can repeat it.
struct SearchState {
  // After the first scan this holds the prepared value: trimmed unless exact, upper case when case
  // is ignored.
  std::string value;
  bool caseSensitive = true;
  bool exact = false;
  // Takes precedence over exact in the comparison; exact then still keeps the value's trailing
  // blanks.
  bool contained = false;
  // The field number counted from 1; 0 means there is no search to continue.
  uint8_t locatedField = 0;
};

thread_local SearchState search;

bool IsMemoField(const WorkArea& wa, int field) {
  return field >= 1 && field <= static_cast<int>(wa.file.fields.size()) &&
         wa.file.fields[static_cast<size_t>(field - 1)].type == 'M';
}

// Whether the memo that blockText names holds a line containing value.
bool MemoContains(const WorkArea& wa, const std::string& blockText, const std::string& value) {
  if (wa.file.virt.isVirtual) return false;
  if (!MemoHooks.AssignMemo) {
    SetError(ErrorCode::InvalidParameter, "MEMO unit not linked in [Count/Sum/Continue]");
    return false;
  }
  // Blank or non-numeric text leaves block at 0, so a record without a memo is answered below
  // without opening a device.
  int32_t block = 0;
  const std::string digits = TrimBoth(blockText);
  std::from_chars(digits.data(), digits.data() + digits.size(), block);
  if (block <= 0) return false;
  std::unique_ptr<MemoDevice> device;
  {
    // The hook receives only the block number, so the area is selected for the duration of the
    // call.
    AreaSelection selection(wa);
    device = MemoHooks.AssignMemo(&block);
  }
  // A memo that cannot be opened counts as no match here; ScanFrom then looks at LastError to
  // decide whether to stop the scan.
  if (!device || device->OpenRead() != 0) return false;
  bool found = false;
  std::string line;
  while (!found && device->ReadLine(line)) {
    // The value was already put in upper case by ScanFrom. Lines are tested one at a time, so a
    // value that spans a line break is not found.
    if (!search.caseSensitive) line = AnsiUpper(line);
    found = line.find(value) != std::string::npos;
  }
  device->Close();
  return found;
}

// Leaves the work area at end-of-file after a search that found nothing.
void EndAtEof(WorkArea& wa) {
  GoBottomIn(wa);
  // One step past the last record gives end-of-file; an empty table, or one already there, needs
  // no step.
  if (RecCountIn(wa) > 0 && !dEOFIn(wa)) SKIPIn(wa, 1);
}

// Tests records from first up to the last and moves to the first match. With no match it goes to
// end-of-file and clears locatedField, so a later Continue is refused. On an error it returns at
// once and leaves LastError for the caller.
void ScanFrom(WorkArea& wa, int32_t first, bool newSearch) {
  // Done once per search: ContinueIn passes false because the value is already in its prepared
  // form.
  if (newSearch) {
    if (!search.exact) search.value = TrimEnd(search.value);
    if (!search.caseSensitive) search.value = AnsiUpper(search.value);
  }
  const int field = search.locatedField;
  const bool memo = IsMemoField(wa, field);
  // Field texts come as stored: in the OEM code page when the table translates. The value is
  // compared in that page; ignoring case needs the ANSI page's letters, so then the field text
  // is brought to ANSI instead.
  const bool oemStored = wa.file.oemTranslation && !wa.file.virt.isVirtual && !memo;
  const std::string value =
      oemStored && search.caseSensitive ? AnsiToOem(search.value) : search.value;
  const size_t length = value.size();
  // Read once, so records added while the scan runs are not visited.
  const int32_t last = RecCountIn(wa);
  for (int32_t n = first; n <= last; ++n) {
    std::string text = FieldTextIn(wa, field, n);
    if (LastError != 0) return;
    bool found;
    if (memo) {
      found = MemoContains(wa, text, value);
      if (LastError != 0) return;
    } else {
      // Without EXACT or CONTAINED the value need only match the beginning: "SMI" has length 3, so
      // "SMITH" is cut to "SMI" and matches. A shorter text such as "SM" stays as it is and fails.
      // An empty value matches every non-memo text.
      if (!search.exact && !search.contained) text.resize(std::min(text.size(), length));
      if (!search.caseSensitive) text = AnsiUpper(oemStored ? OemToAnsi(text) : text);
      // With EXACT alone the whole stored text must be equal, trailing blanks included.
      found = search.contained ? text.find(value) != std::string::npos : text == value;
    }
    if (found) {
      GOIn(wa, n);
      return;
    }
  }
  EndAtEof(wa);
  search.locatedField = 0;
}

// The search value in the field's stored text form (numbers with "." as point, as stored,
// whatever the engine's decimal point for display is).
std::string StoredForm(const FieldInfo& field, const LocateValue& value) {
  // The scan compares texts, so the value must be formatted the way the table stores it, with the
  // field's own length and decimals for numbers.
  switch (field.type) {
    case 'D':
      return DateToDbf(value.AsText());
    case 'N':
    case 'F':
      // Without decimals the value is rounded to the nearest whole number, halves away from zero:
      // 2.5 is searched as 3.
      if (field.decimals == 0)
        return StrInt(static_cast<int32_t>(std::llround(value.AsNumber())), field.length);
      return StoredNumberText(value.AsNumber(), field.decimals, field.length);
    case 'L':
      return value.AsLogical() ? "T" : "F";
    default:
      return value.AsText();
  }
}

}  // namespace

// Sets locatedField back to 0, so Continue reports an error until the next Locate.
void ResetLocateState() {
  search = SearchState{};
}

int ParseLocateSpecIn(WorkArea& wa, std::string_view locateSpec) {
  LastError = 0;
  std::string text(locateSpec);
  // The option words are taken out of text one after another, and what remains is the field name:
  // "NAME NOCASE EXACT" leaves "NAME". The flags are set even when the name then proves invalid.
  search.caseSensitive = !TakeOptionWord("NOCASE", text);
  search.exact = TakeOptionWord("EXACT", text);
  search.contained = TakeOptionWord("CONTAINED", text);
  const std::string name = TrimBoth(text);
  if (name.empty()) {
    SetError(ErrorCode::InvalidParameter, "No field name specified [Locate/Count/Sum]");
    return 0;
  }
  const int field = FieldNoIn(wa, name);
  if (field == 0)
    SetError(ErrorCode::InvalidParameter,
             "Unrecognized field name [Locate/Count/Sum(" + name + ")]");
  return field;
}

int ParseLocateSpec(std::string_view locateSpec) {
  WorkArea* wa = CommandArea("Locate/Count/Sum");
  return wa ? ParseLocateSpecIn(*wa, locateSpec) : 0;
}

bool LocateBySpecIn(WorkArea& wa, std::string_view locateSpec, const LocateValue& value) {
  search.value.clear();
  const int field = ParseLocateSpecIn(wa, locateSpec);
  if (field == 0) return false;
  const FieldInfo& info = wa.file.fields[static_cast<size_t>(field - 1)];
  // Memos of a virtual table cannot be searched, so the result is end-of-file without an error.
  // The field is recorded after EndAtEof so that a following Continue is accepted.
  if (wa.file.virt.isVirtual && info.type == 'M') {
    EndAtEof(wa);
    search.locatedField = static_cast<uint8_t>(field);
    return false;
  }
  search.value = StoredForm(info, value);
  search.locatedField = static_cast<uint8_t>(field);
  // The scan knows nothing of visibility. The loop below calls ContinueIn until a match is
  // visible, the file ends or an error occurs.
  ScanFrom(wa, 1, true);
  while (LastError == 0 && !dEOFIn(wa) && !IsVisible(wa)) ContinueIn(wa);
  // A failing scan (a memo that cannot be read) finds nothing and leaves its error standing.
  if (LastError != 0) return false;
  // The position is the result: a match leaves the area on a record, a failed search at
  // end-of-file.
  return !dEOFIn(wa);
}

// Without a table it reports 215, as ParseLocateSpec does.
bool LocateBySpec(std::string_view locateSpec, const LocateValue& value) {
  search.value.clear();
  WorkArea* wa = CommandArea("Locate/Count/Sum");
  return wa && LocateBySpecIn(*wa, locateSpec, value);
}

bool LocateFieldIn(WorkArea& wa, std::string_view fieldName, const LocateValue& value,
                   bool caseInsensitive, bool exact) {
  std::string name = TrimBoth(fieldName);
  // Keeps only the first word, so option words inside fieldName are ignored and the flags alone
  // decide: "NAME EXACT" becomes "NAME".
  name = name.substr(0, name.find(' '));
  if (name.empty()) return false;
  if (caseInsensitive) name += " NOCASE";
  if (exact) name += " EXACT";
  return LocateBySpecIn(wa, name, value);
}

// An empty name finds nothing and reports nothing, open table or not.
bool LocateField(std::string_view fieldName, const LocateValue& value, bool caseInsensitive,
                 bool exact) {
  std::string name = TrimBoth(fieldName);
  if (name.substr(0, name.find(' ')).empty()) return false;
  WorkArea* wa = CommandArea("Locate/Count/Sum");
  return wa && LocateFieldIn(*wa, fieldName, value, caseInsensitive, exact);
}

// Pairs the semicolon-separated names with the values in order and runs a separate search for each
// pair until one succeeds. The conditions are therefore alternatives, not a combination on one
// record.
bool LocateIn(WorkArea& wa, std::string_view fieldNames, std::span<const LocateValue> values,
              bool caseInsensitive, bool stayOnMatch, bool exact) {
  LastError = 0;
  const int32_t remembered = wa.file.currentRecord;
  bool found = false;
  {
    // The inner scope makes the suspension cover both the searches and the move back to the
    // remembered record.
    RelationHookSuspension suspended(wa);
    size_t index = 0;
    size_t from = 0;
    // Stops when either list runs out. For "NAME;CITY" from goes 0, 5, 10, and 10 exceeds the size
    // of 9. An empty name between semicolons uses up its value and finds nothing.
    while (!found && from <= fieldNames.size() && index < values.size()) {
      const size_t to = std::min(fieldNames.find(';', from), fieldNames.size());
      found = LocateFieldIn(wa, fieldNames.substr(from, to - from), values[index], caseInsensitive,
                            exact);
      ++index;
      from = to + 1;
    }
    // The position is restored after a failure, and also after a match when the caller only wants
    // the answer.
    if (!found || !stayOnMatch) GoIfValidIn(wa, remembered);
  }
  return found;
}

bool Locate(std::string_view fieldNames, std::span<const LocateValue> values, bool caseInsensitive,
            bool stayOnMatch, bool exact) {
  WorkArea* wa = CommandArea("Locate/Count/Sum");
  return wa && LocateIn(*wa, fieldNames, values, caseInsensitive, stayOnMatch, exact);
}

uint16_t ContinueIn(WorkArea& wa) {
  LastError = 0;
  if (search.locatedField == 0) {
    SetError(ErrorCode::InvalidParameter,
             "Call to CONTINUE not preceeded by call to LOCATE. [Continue]");
    return LastError;
  }
  // Starts after the current record, so moving within the table between Locate and Continue
  // changes where the search resumes.
  ScanFrom(wa, wa.file.currentRecord + 1, false);
  return LastError;
}

void Continue() {
  if (WorkArea* wa = CommandArea("Continue")) ContinueIn(*wa);
}

// ---- Field texts -----------------------------------------------------------------------------

namespace {

// The typed member of a virtual table formatted as the field's stored text.
std::string VirtualFieldText(const WorkArea& wa, int field) {
  const FieldInfo& info = wa.file.fields[static_cast<size_t>(field - 1)];
  const uint8_t* member =
      wa.typedRecord + wa.typedLayout[static_cast<size_t>(field - 1)].typedOffset;
  switch (info.type) {
    case 'D':
      return DateToDbf(
          std::string(reinterpret_cast<const char*>(member + 1), std::min<size_t>(member[0], 10)));
    case 'N':
    case 'F':
      if (info.decimals > 0)
        return StoredNumberText(static_cast<double>(Real48ToDouble(member)), FieldDecIn(wa, field),
                                FieldLenIn(wa, field));
      return StrInt(static_cast<int32_t>(GetLE32(member)), FieldLenIn(wa, field));
    case 'L':
      return member[0] ? "T" : "F";
    case 'C':
      return std::string(reinterpret_cast<const char*>(member + TypedTextPrefix(info.length)),
                         TypedTextLength(member, info.length));
    default:
      return std::to_string(static_cast<int32_t>(GetLE32(member)));
  }
}

}  // namespace

// Stored tables are read through PeekIn. A virtual table has to move to the record to get its
// values, so the position is put back before returning.
std::string FieldTextIn(WorkArea& wa, int field, int32_t record) {
  LastError = 0;
  if (!wa.file.virt.isVirtual) return PeekIn(wa, field, record);
  if (field < 1 || field > static_cast<int>(wa.file.fields.size())) return {};
  const int32_t remembered = wa.file.currentRecord;
  GOIn(wa, record);
  std::string text = LastError == 0 ? VirtualFieldText(wa, field) : std::string();
  // A remembered position past the last record was end-of-file: with 5 records, 6 cannot be
  // revisited by number and is restored through EndAtEof. Position 0 is not restored.
  if (RecCountIn(wa) < remembered) {
    EndAtEof(wa);
  } else if (remembered >= 1) {
    GOIn(wa, remembered);
  }
  return text;
}

std::string FieldText(int field, int32_t record) {
  WorkArea* wa = CommandArea("FieldText");
  return wa ? FieldTextIn(*wa, field, record) : std::string();
}

}  // namespace vorel
