// TVrBlobStream: a memo field of the active record read or written through the work area's BLOB
// descriptor.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "components/components_internal.h"
#include "components/uvrfds.h"
#include "memos/memo.h"
#include "runtime/vrcommon.h"
#include "tables/plugin.h"
#include "vcl/core/exception.h"
#include "vcl/db/dbconsts.h"

namespace vorel {

namespace {

// The dataset's work area for the descriptor commands of context (a closed table is refused as
// SelectDbf refuses it); the stream's own DirectOpenClose keeps it open.
WorkArea& DescriptorArea(TVrFileDataSet& dataSet, std::string_view context) {
  WorkArea* wa = dataSet.DbfArea(context);
  if (!wa) vcl::Abort();
  return *wa;
}

}  // namespace

std::unique_ptr<vcl::TStream> TVrFileDataSet::CreateBlobStream(vcl::TField* field,
                                                               vcl::TBlobStreamMode mode) {
  auto* blob = dynamic_cast<vcl::TBlobField*>(field);
  if (!blob) return nullptr;
  return std::make_unique<TVrBlobStream>(*blob, mode, TableLanguage() == tlOem);
}

TVrBlobStream::TVrBlobStream(vcl::TBlobField& field, vcl::TBlobStreamMode mode, bool translate)
    : field_(field), dataSet_(dynamic_cast<TVrFileDataSet&>(*field.DataSet())) {
  dataSet_.DirectOpenClose(true);
  try {
    const AreaSelection area(DescriptorArea(dataSet_, "CreateBlobStream"));
    if (field_.FieldNo() <= 0) return;  // not a data field: mode stays read, nothing to read
    if (mode != vcl::bmRead && !vcl::IsEditMode(dataSet_.State())) {
      // The text must become the record being edited's.
      dataSet_.Edit();
    }
    const std::string* pending =
        vcl::IsEditMode(dataSet_.State()) ? dataSet_.PendingMemo(field_.FieldNo()) : nullptr;
    const char* slot = ReferenceSlot();
    const int32_t reference = slot ? ds::GetInt32(slot) : 0;
    hadText_ = pending ? !pending->empty() : reference != 0;
    if (pending) {
      text_ = *pending;
      inMemory_ = true;
    } else if (reference != 0 && mode != vcl::bmWrite) {
      // A record without memo names block 0: an empty value, nothing to open.
      descriptorOpen_ = CreateBlobDescriptor(translate, reference, BlobMode::Read) != 0;
    }
    if (mode == vcl::bmWrite) {
      text_.clear();
      inMemory_ = true;
    }
    mode_ = mode;
  } catch (...) {
    dataSet_.DirectOpenClose(false);
    throw;
  }
}

TVrBlobStream::~TVrBlobStream() {
  try {
    Finish();
  } catch (...) {
    vcl::HandleCurrentException();
  }
  try {
    if (descriptorOpen_) {
      if (const WorkArea* wa = WorkAreaAt(dataSet_.WorkAreaNumber())) {
        const AreaSelection area(*wa);
        DestroyBlobDescriptor();
      }
    }
  } catch (...) {
    vcl::HandleCurrentException();
  }
  try {
    dataSet_.DirectOpenClose(false);
  } catch (...) {
    vcl::HandleCurrentException();
  }
}

char* TVrBlobStream::ReferenceSlot() const {
  char* buffer = dataSet_.ActiveBuffer();
  const auto& offsets = dataSet_.FieldOffsets();
  const auto n = static_cast<size_t>(field_.FieldNo());
  if (!buffer || n == 0 || n > offsets.size() || offsets[n - 1] == 0) return nullptr;
  return buffer + offsets[n - 1];
}

int32_t TVrBlobStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (inMemory_) {
    const size_t n =
        std::min(static_cast<size_t>(count), text_.size() - std::min(position_, text_.size()));
    if (n > 0) std::memcpy(buffer, text_.data() + position_, n);
    position_ += n;
    return static_cast<int32_t>(n);
  }
  if (!descriptorOpen_) return 0;
  const AreaSelection area(DescriptorArea(dataSet_, "ReadBlobStream"));
  return ReadBlobStream(buffer, count);
}

int32_t TVrBlobStream::Write(const void* buffer, int32_t count) {
  if (field_.FieldNo() <= 0 || mode_ == vcl::bmRead || count <= 0) return 0;
  if (!written_) {
    // What is written replaces the memo: a read-write stream starts its text anew.
    text_.clear();
    position_ = 0;
    inMemory_ = true;
    written_ = true;
  }
  const auto n = static_cast<size_t>(count);
  if (text_.size() < position_ + n) text_.resize(position_ + n, '\0');
  std::memcpy(text_.data() + position_, buffer, n);
  position_ += n;
  return count;
}

int64_t TVrBlobStream::Seek(int64_t offset, vcl::TSeekOrigin origin) {
  if (inMemory_) {
    const int64_t base = origin == vcl::soBeginning ? 0
                         : origin == vcl::soCurrent ? static_cast<int64_t>(position_)
                                                    : static_cast<int64_t>(text_.size());
    position_ = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, INT32_MAX));
    return static_cast<int64_t>(position_);
  }
  if (!descriptorOpen_) return 0;
  const AreaSelection area(DescriptorArea(dataSet_, "SeekBlobStream"));
  const int64_t clamped = std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX);
  return SeekBlobStream(static_cast<int32_t>(clamped), static_cast<uint8_t>(origin));
}

void TVrBlobStream::Finish() {
  if (field_.FieldNo() <= 0) return;
  // A memo opened for writing and left unwritten becomes empty.
  const bool replaces = mode_ == vcl::bmWrite || written_;
  if (!replaces) return;
  modified_ = written_ || hadText_;
  dataSet_.SetPendingMemo(field_.FieldNo(), std::move(text_));
  if (modified_) {
    dataSet_.SetModified(true);
    dataSet_.DataEvent(vcl::deFieldChange, &field_);
  }
}

}  // namespace vorel
