// BLOB and memo fields: their value travels through the dataset's BLOB stream.
#include <cctype>

#include "vcl/db/dataset.h"
#include "vcl/db/dbconsts.h"
#include "vcl/db/fieldtypes.h"

namespace vcl {

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}

// Both constructors above and below end up here, so the data type is set once and a memo is never
// briefly an ftBlob.
TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}

// Zero is accepted and there is no upper limit, because the size of the value does not depend on
// the field size.
void TBlobField::CheckTypeSize(int size) const {
  if (size < 0) DatabaseError(SInvalidFieldSize);
}

// A missing stream reads as an empty text, so this result alone cannot tell null from empty;
// AsVariant asks IsNull first for that reason.
std::string TBlobField::AsString() {
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmRead);
  return stream ? stream->ReadToEnd() : std::string();
}

void TBlobField::SetAsString(const std::string& value) {
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
  if (stream) stream->WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
}

Variant TBlobField::AsVariant() {
  return IsNull() ? Variant::Null() : Variant(AsString());
}

void TBlobField::SetVariantValue(const Variant& value) {
  SetAsString(VarToStr(value));
}

// There is no native buffer to set to null, so emptying goes through a write stream that gets no
// data.
void TBlobField::Clear() {
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  DataSet()->CreateBlobStream(this, bmWrite);  // destroyed at once: the value is now empty
}

void TBlobField::LoadFromStream(TStream& source) {
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
  // A count of 0 stands for the whole source in the VCL's CopyFrom convention, not for zero bytes.
  if (stream) stream->CopyFrom(source, 0);
}

void TBlobField::SaveToStream(TStream& target) {
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmRead);
  if (stream) target.CopyFrom(*stream, 0);
}

int64_t TBlobField::BlobSize() {
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmRead);
  return stream ? stream->Size() : 0;
}

void TBlobField::GetText(std::string& text, bool displayText) {
  // Only the non-display form reads the value; the display form is a placeholder and never loads
  // the contents.
  if (!displayText) {
    text = AsString();
    return;
  }
  std::string kind = KindName();
  if (IsNull()) {
    text = "(" + kind + ")";
  } else {
    // Letter case carries the null state: a memo shows "(Memo)" when null and "(MEMO)" when it
    // holds a value. The cast to unsigned char is needed because toupper is undefined for negative
    // char values.
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text = "(" + kind + ")";
  }
}

}  // namespace vcl
