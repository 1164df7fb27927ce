// TVrBlobStream: a memo field of the active record read or written through the work area's BLOB
// descriptor.
#include <algorithm>
#include <climits>
#include <cstdlib>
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
      // The new reference must land in the buffer of the record being edited.
      dataSet_.Edit();
    }
    const char* slot = ReferenceSlot();
    const int32_t reference = slot ? ds::GetInt32(slot) : 0;
    if (mode == vcl::bmRead) {
      // A record without memo names block 0: an empty value, nothing to open.
      if (reference != 0)
        descriptorOpen_ = CreateBlobDescriptor(translate, reference, BlobMode::Read) != 0;
    } else {
      // The record keeps its memo until something is written (see Write).
      oldReference_ = reference;
      newBlock_ = std::abs(CreateBlobDescriptor(translate, reference, BlobMode::Write));
      descriptorOpen_ = newBlock_ != 0;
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
  if (descriptorOpen_) {
    // Finishing failed before the descriptor was closed: it still holds the memo pad.
    try {
      if (const WorkArea* wa = WorkAreaAt(dataSet_.WorkAreaNumber())) {
        const AreaSelection area(*wa);
        DestroyBlobDescriptor();
      }
    } catch (...) {
      vcl::HandleCurrentException();
    }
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
  if (!descriptorOpen_) return 0;
  const AreaSelection area(DescriptorArea(dataSet_, "ReadBlobStream"));
  return ReadBlobStream(buffer, count);
}

int32_t TVrBlobStream::Write(const void* buffer, int32_t count) {
  if (!descriptorOpen_) return 0;
  const AreaSelection area(DescriptorArea(dataSet_, "WriteBlobStream"));
  // The descriptor converts ANSI to OEM in the buffer it is given: never in the caller's.
  std::string bytes(static_cast<const char*>(buffer), count > 0 ? static_cast<size_t>(count) : 0);
  const int32_t written = WriteBlobStream(bytes.data(), count);
  if (written > 0) {
    modified_ = true;
    if (!referenceMoved_) {
      if (char* slot = ReferenceSlot()) ds::PutInt32(slot, newBlock_);
      referenceMoved_ = true;
    }
  }
  return written;
}

int64_t TVrBlobStream::Seek(int64_t offset, vcl::TSeekOrigin origin) {
  if (!descriptorOpen_) return 0;
  const AreaSelection area(DescriptorArea(dataSet_, "SeekBlobStream"));
  const int64_t clamped = std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX);
  return SeekBlobStream(static_cast<int32_t>(clamped), static_cast<uint8_t>(origin));
}

void TVrBlobStream::RestoreReference() {
  if (!referenceMoved_) return;
  if (char* slot = ReferenceSlot()) ds::PutInt32(slot, oldReference_);
  referenceMoved_ = false;
  if (mode_ == vcl::bmWrite) dataSet_.PushToEngine();
}

void TVrBlobStream::Finish() {
  if (field_.FieldNo() <= 0) return;
  const AreaSelection area(DescriptorArea(dataSet_, "DestroyBlobStream"));
  if (mode_ == vcl::bmWrite) {
    // A memo opened for writing and left unwritten becomes empty.
    char* slot = ReferenceSlot();
    if (!modified_ && slot && ds::GetInt32(slot) != 0) {
      ds::PutInt32(slot, 0);
      modified_ = true;
    }
    dataSet_.PushToEngine();
  }
  if (descriptorOpen_) {
    descriptorOpen_ = false;
    // A memo whose end could not be written must not be named by the record: it gets its old
    // memo back.
    try {
      DestroyBlobDescriptor();
    } catch (...) {
      RestoreReference();
      throw;
    }
    if (LastError != 0) RestoreReference();
  }
  if (modified_) dataSet_.DataEvent(vcl::deFieldChange, &field_);
}

}  // namespace vorel
