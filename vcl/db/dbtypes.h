#pragma once
// Types shared by the dataset framework: states, field types and kinds, data events, fetch modes
// and results, bookmarks, options, event signatures and EDatabaseError.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/core/component.h"
#include "vcl/core/exception.h"
#include "vcl/core/set.h"

namespace vcl {

class TDataSet;
class TField;
class TDataSource;
class TDataLink;

enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue
};
inline bool IsEditMode(TDataSetState s) {
  return s == dsEdit || s == dsInsert || s == dsSetKey;
}

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftInteger,
  ftBoolean,
  ftFloat,
  ftDate,
  ftTime,
  ftDateTime,
  ftBlob,
  ftMemo,
  ftLargeint
};
std::string FieldTypeName(TFieldType type);

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum TDataEvent : uint8_t {
  deFieldChange,      // a field of the current record changed (field given)
  deRecordChange,     // the current record changed as a whole
  deDataSetChange,    // the buffer window was rebuilt
  deDataSetScroll,    // the window scrolled; the distance is the shift of the buffer rows
  deLayoutChange,     // fields or their display properties changed
  deUpdateRecord,     // controls are asked to write pending edits into the fields
  deUpdateState,      // the dataset state changed
  deCheckBrowseMode,  // the dataset is about to leave an edit state
  deFieldListChange,  // fields were added or removed
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// Bookmark flag of a record buffer; the values are those stored in buffers.
enum TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

enum TResyncModeFlag { rmExact, rmCenter };
using TResyncMode = Set<TResyncModeFlag>;

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = Set<TLocateOption>;

enum TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// A bookmark: the bookmark data of one record, as the dataset's hooks produce it. Converts to the
// raw pointer the hooks take (nullptr when empty).
class TBookmark {
 public:
  TBookmark() = default;
  explicit TBookmark(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  bool Empty() const { return bytes_.empty(); }
  int Size() const { return static_cast<int>(bytes_.size()); }
  const char* Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  operator const char*() const { return Data(); }
  bool operator==(const TBookmark&) const = default;

 private:
  std::vector<char> bytes_;
};

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};
// Raises EDatabaseError; with a named component the message reads "<name>: <message>".
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format,
                                   std::initializer_list<std::string_view> args,
                                   const TComponent* component = nullptr);

using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet& dataSet, EDatabaseError& error, TDataAction& action)>;
using TFieldNotifyEvent = std::function<void(TField& field)>;
using TFieldGetTextEvent = std::function<void(TField& field, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField& field, const std::string& text)>;
using TDataChangeEvent = std::function<void(TObject& sender, TField* field)>;

}  // namespace vcl
