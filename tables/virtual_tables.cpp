// Opening tables kept in a caller's memory buffer by a virtual-table handler.
#include <cstring>

#include "runtime/vrutils.h"
#include "tables/dbf4_internal.h"

namespace vorel {

namespace {

// Removes every keyword of the table that occurs; the value of the last one found, else fallback.
uint8_t TakeKeyword(std::string& command,
                    std::initializer_list<std::pair<std::string_view, uint8_t>> keywords,
                    uint8_t fallback) {
  uint8_t value = fallback;
  // The loop goes on after a match, so the order of the table decides, not that of the command:
  // LIFO and ASCENDING together give 3, and both are removed.
  for (const auto& [word, code] : keywords) {
    const size_t at = command.find(word);
    if (at == std::string::npos) continue;
    command.erase(at, word.size());
    value = code;
  }
  return value;
}

void EraseAll(std::string& text, std::string_view word) {
  // Searching again from the start also catches a word formed by the join. The word must not be
  // empty, or the loop would not end.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word))
    text.erase(at, word.size());
}

}  // namespace

void OpenVirtualTable(std::string command, void* buffer, uint16_t size) {
  if (!VirtualTableHandler) {
    SetError(ErrorCode::VirtualManagerMissing, "[USE(" + command + ",<@Buffer>,<size>)]");
    return;
  }
  if (buffer == nullptr) {
    SetError(ErrorCode::InvalidParameter, "NIL buffer pointer [USE(" + command + ",Nil,<size>)]");
    return;
  }
  EraseAll(command, " LINKED LIST");
  EraseAll(command, " VIRTUAL FILE");
  std::string alias;
  if (const size_t at = command.find(" ALIAS "); at != std::string::npos) {
    const std::string rest = TrimStart(command.substr(at + 7));
    alias = rest.substr(0, std::min(rest.find(' '), MaxAliasLength));
    // Everything from ALIAS on is dropped, so storage and order keywords count only before it:
    // "STOCK TO EMS ALIAS S" gives storage kind 2, "STOCK ALIAS S TO EMS" the fallback 1.
    command.erase(at);
  } else {
    const std::string first = TrimStart(command);
    alias = first.substr(0, std::min(first.find(' '), first.find('.'))).substr(0, MaxAliasLength);
  }
  if (WorkAreaByAlias(alias, CurrentArea)) {
    SetError(ErrorCode::InvalidParameter,
             "Alias name " + Quoted(alias) + " already in use." + " [USE]");
    return;
  }

  // The refusals above come first, so a refused call leaves the buffer and the current slot
  // untouched.
  std::memset(buffer, 0, size);
  auto area = std::make_unique<WorkArea>();
  WorkArea& wa = *area;
  wa.alias = alias;
  wa.exclusive = true;
  wa.file.virt.isVirtual = true;
  wa.file.state = DbfState::Clean;
  wa.file.recordLength = size;
  wa.file.atEnd = wa.file.atStart = true;
  wa.file.recordBuffer = static_cast<char*>(buffer);
  // Raw and typed record are the same caller-owned bytes, which must outlive the work area;
  // RawToTypedIn and TypedToRawIn therefore skip virtual tables.
  wa.typedRecord = static_cast<uint8_t*>(buffer);
  wa.typedRecordSize = size;
  wa.slot = CurrentArea;
  // Only the pointer moves, so wa stays valid.
  WorkAreaTable[CurrentArea] = std::move(area);

  wa.file.virt.storageKind = TakeKeyword(
      command,
      {{" TO HEAP", 1}, {" TO EMS", 2}, {" TO EXT", 3}, {" TO XMS", 3}, {" TO BIGGEST", 5}}, 1);
  // The storage kind has to be set before this call; the order kind and path are filled in after
  // it.
  HandToVirtualHandler(wa.file, 4, 0);
  wa.file.virt.orderKind = TakeKeyword(
      command,
      {{" FIFO", 0}, {" LIFO", 1}, {" INSERTION", 2}, {" ASCENDING", 3}, {" DESCENDING", 4}}, 0);
  // What is left once the keywords are gone serves as the path.
  wa.file.path = TrimEnd(command);
}

}  // namespace vorel
