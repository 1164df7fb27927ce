#pragma once
// Unit vrprimds: TVrPrimDataset, the abstract base of every dataset component. It serves the
// framework's record-buffer hooks over a small set of engine-facing operations, the Vri hooks,
// which subclasses fill. It owns the layout of a record buffer:
//
//   0          R      data area, in the subclass's layout
//   R          C      calculated fields: per field one has-value byte, then the value
//   R+C        4*B    one 32-bit slot per BLOB field
//   I=R+C+4B   4      record number (signed, little-endian), written after each fetch
//   I+4        1      reserved, 0
//   I+5        1      bookmark flag (0 current, 1 before first, 2 after last, 3 inserted)
//   I+6        K      bookmark data
//
// and it turns the result codes of the Vri hooks into exceptions (CheckError).
#include <cstdint>
#include <string>

#include "vcl/db/dataset.h"

namespace vorel {

// Result codes of the Vri hooks; every other non-zero code is an engine error code.
constexpr int32_t VriOk = 0;
constexpr int32_t VriOpenFailed = 1401;  // the open failed and the engine reported no code
constexpr int32_t VriBof = 1402;         // the cursor is before the first record
constexpr int32_t VriEof = 1403;         // the cursor is after the last record
constexpr int32_t VriNoFileName = 1404;  // no file name is set

class TVrPrimDataset : public vcl::TDataSet {
 public:
  explicit TVrPrimDataset(vcl::TComponent* owner = nullptr);
  ~TVrPrimDataset() override;

  // Nothing for 0; otherwise raises vcl::Exception: "Missing DbfFilename property" for 1404,
  // "Dataset error: " and the code for 1401 to 1403, "Dataset error: " and VriErrorText(code)
  // for any other code.
  void CheckError(int32_t code);

  // ---- The Vri hooks, in slot order ------------------------------------------------------
  // The first two have a body here; the others are filled by TVrDataSet.
  virtual std::string VriErrorText(int32_t code);
  virtual bool VriIsEmpty();
  virtual int32_t VriSetToBegin() = 0;
  virtual int32_t VriSetToEnd() = 0;
  virtual int32_t VriOpen() = 0;
  virtual void VriClose() = 0;
  virtual int32_t VriGetRecordCount() = 0;
  virtual int32_t VriForceReread() = 0;
  virtual int32_t VriAppendRecord(char* buffer) = 0;
  virtual int32_t VriInsertRecord(char* buffer) = 0;
  virtual int32_t VriDeleteRecord() = 0;
  virtual int32_t VriInitRecord(char* buffer) = 0;
  virtual int32_t VriPostRecord(char* buffer, uint8_t flag) = 0;
  virtual uint16_t VriGetRecordSize() = 0;
  virtual uint8_t VriGetCursorKind() = 0;
  // buffer may be nullptr: move without reading.
  virtual int32_t VriGetRecord(char* buffer, int32_t& recordNumber) = 0;
  virtual int32_t VriGetNextRecord(char* buffer, int32_t& recordNumber) = 0;
  virtual int32_t VriGetPriorRecord(char* buffer, int32_t& recordNumber) = 0;
  virtual int32_t VriGetFieldData(vcl::TField* field, char* buffer, uint8_t& isNull,
                                  void* destination) = 0;
  // source nullptr stores null.
  virtual int32_t VriSetFieldData(vcl::TField* field, char* buffer, const void* source) = 0;
  virtual int32_t VriSetToRecNo(int32_t recordNumber) = 0;
  virtual bool VriLocateRecord(const std::string& keyFields, const vcl::Variant& keyValues,
                               bool move, vcl::TLocateOptions options) = 0;
  virtual uint16_t VriGetBookmarkSize() = 0;
  virtual int32_t VriGotoBookmark(const char* bookmark) = 0;
  virtual int32_t VriSetToBookmark(char* destination) = 0;
  // Stores -1, 0 or 1 in result; leaves it alone when it cannot compare.
  virtual void VriCompareBookmarks(const char* a, const char* b, int& result) = 0;

  // ---- Framework hooks that are public in the framework ----------------------------------
  bool GetFieldData(vcl::TField* field, void* buffer) override;
  void SetFieldData(vcl::TField* field, const void* buffer) override;
  int CompareBookmarks(const char* a, const char* b) override;
  bool BookmarkValid(const char* bookmark) override;
  bool GetCurrentRecord(char* buffer) override;
  bool IsSequenced() override;
  void SetRecNo(int recNo) override;
  bool Locate(const std::string& keyFields, const vcl::Variant& keyValues,
              vcl::TLocateOptions options) override;
  vcl::Variant Lookup(const std::string& keyFields, const vcl::Variant& keyValues,
                      const std::string& resultFields) override;

  // ---- The buffer layout of the current open ---------------------------------------------
  uint16_t DataAreaSize() const { return recordSize_; }
  uint16_t BufferSize() const { return bufferSize_; }
  uint16_t BookmarkOffset() const { return bookmarkOffset_; }
  uint16_t RecordInfoOffset() const { return recordInfoOffset_; }
  uint16_t BlobSlotOffset() const { return blobSlotOffset_; }
  // Computes the offsets from the data-area size R, the calculated-fields size C, the number of
  // BLOB fields B and the bookmark size K; vcl::ERangeError when a buffer would pass 65535 bytes.
  void ComputeBufferLayout(int recordSize, int calcFieldsSize, int blobFields, int bookmarkSize);

 protected:
  // ---- Framework hooks, in the order of their slots --------------------------------------
  void ClearCalcFields(char* buffer) override;
  void CloseCursor() override;
  void DoOnNewRecord() override;
  bool FindRecord(bool restart, bool goForward) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void InternalEdit() override;
  void InternalRefresh() override;
  void OpenCursor(bool infoQuery) override;
  char* AllocRecordBuffer() override;
  void FreeRecordBuffer(char*& buffer) override;
  void GetBookmarkData(char* buffer, char* data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(char* buffer) override;
  vcl::TGetResult GetRecord(char* buffer, vcl::TGetMode mode, bool doCheck) override;
  uint16_t GetRecordSize() override;
  void InternalAddRecord(char* buffer, bool append) override;
  void InternalClose() override;
  void InternalDelete() override;
  void InternalFirst() override;
  void InternalGotoBookmark(const char* bookmark) override;
  void InternalInitRecord(char* buffer) override;
  void InternalLast() override;
  void InternalOpen() override;
  void InternalPost() override;
  void InternalSetToRecord(char* buffer) override;
  bool IsCursorOpen() override;
  void SetBookmarkFlag(char* buffer, vcl::TBookmarkFlag flag) override;
  void SetBookmarkData(char* buffer, const char* data) override;

  // The buffer the field hooks work on in the current state (nullptr when there is none).
  char* FieldBuffer();
  // The record number kept in a buffer's record-info block.
  int32_t BufferRecNo(const char* buffer) const;

 private:
  uint16_t recordSize_ = 0;
  uint16_t bufferSize_ = 0;
  uint16_t bookmarkOffset_ = 0;
  uint16_t recordInfoOffset_ = 0;
  uint16_t blobSlotOffset_ = 0;
  bool cursorOpen_ = false;
};

}  // namespace vorel
