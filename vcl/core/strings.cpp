/*
 * Builds compound list operations from a few virtual primitives and supplies a vector-backed list
 * that reports its changes. Compound operations bracket their steps with BeginUpdate and
 * EndUpdate; the nesting count silences the events of the inner steps, so observers hear only the
 * outermost start and end.
 */
#include "vcl/core/strings.h"

#include "vcl/core/exception.h"
#include "vcl/core/sysutils.h"

namespace vcl {

// Deleting the last line leaves index equal to Count, so Insert must accept that index as an
// append.
void TStrings::Put(int index, const std::string& text) {
  BeginUpdate();
  TryFinally(
      [&] {
        Delete(index);
        Insert(index, text);
      },
      [&] { EndUpdate(); });
}

int TStrings::Add(const std::string& text) {
  int index = Count();
  Insert(index, text);
  return index;
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  TryFinally(
      [&] {
        // Count is read once: a two-line list added to itself gains two lines, while a limit read
        // on each pass would keep growing.
        int n = other.Count();  // other may be this list
        for (int i = 0; i < n; ++i) Add(other.Get(i));
      },
      [&] { EndUpdate(); });
}

void TStrings::Assign(const TStrings& other) {
  // Clearing first would empty the source when both are the same list.
  if (&other == this) return;
  BeginUpdate();
  TryFinally(
      [&] {
        Clear();
        AddStrings(other);
      },
      [&] { EndUpdate(); });
}

int TStrings::IndexOf(std::string_view text) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), text)) return i;
  return -1;
}

bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) text += Get(i) + "\n";
  return text;
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  TryFinally(
      [&] {
        Clear();
        size_t start = 0;
        // A break at the very end leaves start at the size, so "a\n" gives one line, "\n" one
        // empty line and "" none.
        while (start < text.size()) {
          size_t end = text.find_first_of("\r\n", start);
          if (end == std::string_view::npos) end = text.size();
          Add(std::string(text.substr(start, end - start)));
          // CR LF is one break: in "a\r\nb" end moves from 1 to 2 and start becomes 3. Otherwise
          // an empty line would appear between the two.
          if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
              text[end + 1] == '\n')
            ++end;
          start = end + 1;
        }
      },
      [&] { EndUpdate(); });
}

void TStrings::BeginUpdate() {
  // The hook runs while the count is zero, here before the increment and in EndUpdate after the
  // decrement, because TStringList fires events only at zero.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

TStringList::TStringList(std::initializer_list<std::string> lines) : items_(lines) {}

// The limit is inclusive: Count() lets Insert append, and Count() - 1 rejects every index of an
// empty list.
void TStringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index > limit)
    throw EListError(FormatText("List index out of bounds (%d)", {IntToStr(index)}));
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count() - 1);
  return items_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const std::string& text) {
  CheckIndex(index, Count() - 1);
  Changing();
  items_[static_cast<size_t>(index)] = text;
  Changed();
}

void TStringList::Insert(int index, const std::string& text) {
  CheckIndex(index, Count());
  Changing();
  items_.insert(items_.begin() + index, text);
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count() - 1);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(*this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(*this);
}

}  // namespace vcl
