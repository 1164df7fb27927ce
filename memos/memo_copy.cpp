// Copying a memo from another work area's memo file into the current one's.
#include <cstdlib>

#include "memos/memo_internal.h"

namespace vorel {

int32_t CopyMemo(uint8_t sourceArea, int32_t sourceBlock, bool placed) {
  LastError = 0;
  if (sourceBlock == 0) return 0;
  WorkArea* wa = MemoAreaOrReport("CopyMemo()");
  if (!wa) return 0;
  MemoFileRecord& destination = *MemoOf(*wa);
  WorkArea* source = WorkAreaAt(sourceArea);
  MemoFileRecord* from = source ? MemoOf(*source) : nullptr;
  if (!from) {
    SetError(ErrorCode::InvalidMemoOperation, wa->file.path + " No Memo Field [CopyMemo()]");
    return 0;
  }
  std::string data;
  if (const uint16_t code = ReadMemoData(*source, *from, sourceBlock, data)) {
    SetError(code == ErrorCode::InvalidMemoAddress ? code : MemoCode::ReadFault,
             from->name + " [AppendFrom/CopyTo]");
    return 0;
  }
  // A placed copy keeps the source's block number when that lies past the destination's end;
  // it never overwrites what the destination already holds.
  StoreOptions options;
  if (placed) options.placedBlock = static_cast<uint32_t>(std::abs(int64_t{sourceBlock}));
  return StoreMemo(*wa, destination, 0, data, "AppendFrom/CopyTo", options);
}

}  // namespace vorel
