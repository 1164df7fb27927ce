// Memo texts written while a record is edited, stored as memos when it is posted.
#include <cstdlib>
#include <string>

#include "components/components_internal.h"
#include "components/ucommon.h"
#include "memos/memo.h"
#include "runtime/error_codes.h"
#include "runtime/vrcommon.h"
#include "tables/plugin.h"

namespace vorel {

const std::string* TVrDataSet::PendingMemo(int fieldNo) const {
  const auto pending = pendingMemos_.find(fieldNo);
  return pending == pendingMemos_.end() ? nullptr : &pending->second;
}

void TVrDataSet::SetPendingMemo(int fieldNo, std::string text) {
  pendingMemos_[fieldNo] = std::move(text);
}

namespace {

// Writes text as the replacement of memo block old; the new block, 0 after an error (reported
// in LastError).
int32_t StoreMemo(const std::string& text, int32_t old, bool translate) {
  const int32_t block = std::abs(
      CreateBlobDescriptor(translate, old, BlobMode::Write, static_cast<int32_t>(text.size())));
  if (block == 0) return 0;
  // The descriptor converts the code page in the buffer it is given.
  std::string bytes = text;
  WriteBlobStream(bytes.data(), static_cast<int32_t>(bytes.size()));
  const uint16_t written = LastError;
  DestroyBlobDescriptor();
  if (written != 0) LastError = written;
  return LastError == 0 ? block : 0;
}

}  // namespace

int32_t TVrDataSet::StorePendingMemos(char* buffer) {
  if (pendingMemos_.empty()) return 0;
  WorkArea* wa = DbfCommandArea("StorePendingMemos", "CreateBlobDescriptor");
  if (!wa) return LastError != 0 ? LastError : ErrorCode::MemoWriteError;
  const AreaSelection area(*wa);
  const QuietErrors quiet;  // the post reports what failed, through the framework
  const bool raising = SetRaiseOnError(false);
  int32_t code = 0;
  for (auto pending = pendingMemos_.begin(); pending != pendingMemos_.end();) {
    const size_t n = static_cast<size_t>(pending->first);
    if (n == 0 || n > fieldOffsets_.size() || fieldOffsets_[n - 1] == 0) {
      pending = pendingMemos_.erase(pending);
      continue;
    }
    char* slot = buffer + fieldOffsets_[n - 1];
    int32_t block = 0;
    if (!pending->second.empty()) {
      block = StoreMemo(pending->second, ds::GetInt32(slot), tableLanguage_ == tlOem);
      if (block == 0) {
        code = LastError != 0 ? LastError : ErrorCode::MemoWriteError;
        break;  // this text and the ones after it wait for the next post
      }
    }
    ds::PutInt32(slot, block);
    pending = pendingMemos_.erase(pending);
  }
  SetRaiseOnError(raising);
  return code;
}

}  // namespace vorel
