#pragma once
// What the API's sources share: the state behind a Table handle, the bracket of one call, and
// errors from the engine's error state.
#include <vorel/vorel.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/page_text.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace vorel::detail {

// What a record needs to read its fields: the table's fields and its code page.
struct TableShape {
  std::vector<FieldInfo> fields;
  const platform::PageText* page = nullptr;
  // The field names in UTF-8, decoded from the table's page: what callers name fields by.
  std::vector<std::string> names;
  // The index into fields of the field named name (UTF-8; ASCII letters in any case), or -1.
  int FieldIndex(std::string_view name) const;
  // The UTF-8 name of a field of fields, for messages.
  const std::string& NameOf(const FieldInfo& field) const {
    return names[static_cast<size_t>(&field - fields.data())];
  }

  // Every field name as two words (zero-filled), compared whole: a name is looked up on every
  // read of a field.
  using PackedName = std::array<uint64_t, 2>;
  static bool Pack(std::string_view name, PackedName& packed);
  // Decodes the names (page set) and packs them.
  void PackNames();
  std::vector<PackedName> packedNames;
};

struct TableState {
  std::thread::id owner;
  uint8_t slot = 0;                // its work area
  const WorkArea* area = nullptr;  // the work area opened there (the command set may close it)
  bool open = false;
  std::string path;
  OpenOptions options;
  std::shared_ptr<TableShape> shape;
  bool hasIndex = false;  // the production index is open in the work area
  std::string order;      // the tag in force; empty: table order
  // The scan whose step moved the work area last; any other call clears it, and the scan then
  // goes back to its record before it steps on.
  const void* positionedBy = nullptr;

  WorkArea& Area() const { return *WorkAreaAt(slot); }
  // The current record of the work area as a value.
  void Copy(Record& into, const std::shared_ptr<TableState>& self) const;
  // Puts the order (a tag, or table order for an empty one) in force; 0 or the engine's code.
  uint16_t UseOrder(std::string_view tag);
};

Error MakeError(uint16_t code, std::string_view context);
// The engine's last error (LastError and its message); code InternalError when a step failed
// without setting one.
Error LastEngineError();

// The bracket of one call on a table: the error settings such that nothing is handled (no exit,
// no exception, no error procedure), the table's work area current and its lock wait in force;
// everything as it was at the end.
class CallScope {
 public:
  explicit CallScope(const TableState* table);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  bool handleAtOnce_;
  bool raise_;
  std::function<void()> errorProc_;
  uint8_t currentArea_;
  uint8_t retryCount_;
  uint8_t retryWait_;
  uint8_t centuryOn_;
};

// Why a call cannot run on table (closed, another thread's), or nothing.
std::optional<Error> Refusal(const TableState* table);

// Runs body() inside a CallScope of table (which may be nullptr); an exception from inside the
// engine becomes an error value.
template <class R, class F>
R Attempt(const TableState* table, F&& body) {
  try {
    const CallScope scope(table);
    return body();
  } catch (const std::exception& e) {
    return R(MakeError(LastError != 0 ? LastError : ErrorCode::InternalError, e.what()));
  } catch (...) {
    return R(MakeError(ErrorCode::InternalError, "unexpected exception"));
  }
}

// Runs body(state) as one call on table: refused for a closed table or from another thread.
template <class R, class F>
R Guarded(const std::shared_ptr<TableState>& table, F&& body) {
  if (std::optional<Error> refused = Refusal(table.get())) return R(std::move(*refused));
  table->positionedBy = nullptr;
  return Attempt<R>(table.get(), [&] { return body(*table); });
}

// The engine's last error as the answer of a call when code (a step's result) is not 0.
#define VOREL_RETURN_IF_FAILED(code) \
  if ((code) != 0) return ::vorel::detail::LastEngineError()

// A table of the calling thread is opened (or created): the thread's engine units start unless
// they run already (a program's own EngineScope); ReleaseEngine when it is closed again stops
// the units started so once the thread's last table is gone. (Stopping at the end of the thread
// instead would run after thread-local state the units use has gone.)
void HoldEngine();
void ReleaseEngine();

// The stored form of value for field in the table's code page, unpadded (PutFieldStoredTextIn
// pads it to the field's length), or an error when the value does not fit the field or is not
// of its type. Blank is empty; for a memo field, the memo's text. Messages name the field by
// name (UTF-8, as TableShape::names has it).
Result<std::string> StoredForm(const FieldInfo& field, std::string_view name, const Value& value,
                               const platform::PageText& page);

}  // namespace vorel::detail
