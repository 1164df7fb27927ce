// The browser's orders, key search and filter.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "browse/browser_form.h"
#include "expressions/vrparser.h"
#include "platform/codepage.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "vcl/core/exception.h"

namespace browse {

namespace {

const std::string NaturalOrderName = "(natural order)";

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The type letter of an expression over the current table; 0 when it does not compile.
char ExpressionTypeOf(const std::string& text) {
  vorel::CompiledExpr* expression = nullptr;
  try {
    vorel::QuietErrors quiet;
    expression = vorel::AssignExpr(text);
  } catch (const std::exception&) {
    return 0;
  }
  if (!expression) return 0;
  const char type = expression->resultType;
  vorel::FreeExpr(expression);
  return type;
}

// "2002-05-27" as the date format in force shows it; other text as it stands.
std::string DateKey(const std::string& key) {
  int year = 0, month = 0, day = 0;
  const char* p = key.data();
  const char* end = p + key.size();
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return key;
  if (std::from_chars(p, p + 4, year).ptr != p + 4 ||
      std::from_chars(p + 5, p + 7, month).ptr != p + 7 ||
      std::from_chars(p + 8, end, day).ptr != end)
    return key;
  std::string shown = vorel::DateFrom(year, month, day);
  return vorel::CheckDate(shown) ? shown : key;
}

}  // namespace

void TBrowserForm::FillOrders() {
  std::vector<std::string> names{NaturalOrderName};
  table_->SelectDbf("FillOrders");
  tags_ = vorel::ReadTagDefinitions(vorel::ForceExtension(table_->DbfFileName(), "MDX"));
  for (const vorel::TagDefinition& tag : tags_) names.push_back(tag.name);
  OrderBox->SetItems(names);
  OrderBox->SetItemIndex(vorel::CurrentOrder());
}

void TBrowserForm::ChooseOrder(int n) {
  if (!table_ || n < 0) return;
  Guarded([&] {
    table_->CheckBrowseMode();
    table_->SelectDbf("ChooseOrder");
    vorel::Set_Order_To(n);
    table_->First();
  });
  OrderBox->SetItemIndex(table_ ? (table_->SelectDbf("ChooseOrder"), vorel::CurrentOrder()) : -1);
}

std::string TBrowserForm::KeyForTag(const std::string& key) {
  table_->SelectDbf("KeyForTag");
  const int order = vorel::CurrentOrder();
  if (order < 1 || order > static_cast<int>(tags_.size())) return key;
  const std::string& expression = tags_[static_cast<size_t>(order - 1)].keyExpression;
  // The tag holds upper-case keys: what was typed is compared as they are.
  if (StartsWithIgnoringAsciiCase(expression, "UPPER("))
    return vorel::platform::AnsiUpperString(key);
  if (ExpressionTypeOf(expression) == 'D') return DateKey(key);
  return key;
}

bool TBrowserForm::FindKey(const std::string& key, bool exact) {
  if (!table_) return false;
  bool found = false;
  Guarded([&] {
    table_->CheckBrowseMode();  // a pending edit is posted, not dropped by the search
    const std::string searched = KeyForTag(key);
    found = exact ? table_->FindExact(searched) : table_->Find(searched);
  });
  lastFind_ = found ? std::string() : "Not found: " + key;
  RecordMoved();
  return found;
}

bool TBrowserForm::RowHolds(const std::string& upperText) {
  for (int column = 0; column < Grid->ColumnCount(); ++column)
    if (vorel::platform::AnsiUpperString(Grid->ColumnField(column)->DisplayText())
            .find(upperText) != std::string::npos)
      return true;
  return false;
}

// Record by record in the order shown, the filter applied; the grid is repainted once at the end.
bool TBrowserForm::SearchText(const std::string& text) {
  if (!table_ || !table_->Active() || text.empty()) return false;
  bool found = false;
  Guarded([&] {
    table_->CheckBrowseMode();
    if (table_->IsEmpty()) return;
    const std::string upper = vorel::platform::AnsiUpperString(text);
    const vcl::TBookmark start = table_->GetBookmark();
    table_->DisableControls();
    vcl::TryFinally(
        [&] {
          for (bool wrapped = false;;) {
            table_->Next();
            if (table_->Eof()) {
              if (wrapped) break;
              wrapped = true;
              table_->First();
            }
            if (wrapped && table_->GetBookmark() == start) {
              found = RowHolds(upper);
              break;
            }
            if (RowHolds(upper)) {
              found = true;
              break;
            }
          }
          if (!found) table_->GotoBookmark(start);
        },
        [&] { table_->EnableControls(); });
  });
  lastFind_ = found ? std::string() : "Not found: " + text;
  RecordMoved();
  return found;
}

// The engine hides the records the condition refuses; the dataset then browses what is left.
void TBrowserForm::SetFilter(const std::string& condition) {
  if (!table_ || !table_->Active()) return;
  Guarded([&] {
    table_->CheckBrowseMode();
    table_->SelectDbf("SetFilter");
    vorel::CompiledExpr* expression = nullptr;
    if (!condition.empty()) {
      expression = vorel::AssignExpr(condition);
      if (!expression) throw vcl::Exception("The filter does not compile: " + condition);
      if (expression->resultType != 'L') {
        vorel::FreeExpr(expression);
        throw vcl::Exception("The filter is not a condition (.T. or .F.): " + condition);
      }
    }
    vorel::WorkArea& area = *vorel::CurrentWorkArea();
    if (area.filterExpression) vorel::FreeExpr(area.filterExpression);
    area.filterExpression = expression;
    filter_ = condition;
    table_->First();
  });
  RecordMoved();
}

}  // namespace browse
