/*
 * Drives the engine's own commands to build a table with a memo field and to add, replace and read
 * its memos. The steps work on the current work area and its typed record, so a table must be open
 * first. A memo is stored before its block number goes into field 2, and the file's record names
 * it only once Append or Replace has written the record.
 */
#include "tests/memos/memo_fixture.h"

#include "runtime/byte_coding.h"

namespace vorel::test {

void MemoTest::CreateNotes(uint8_t memoType, uint16_t blockSize, bool exclusive) {
  memoType_ = memoType;
  // Both settings must be in place before CreateTable, which makes the memo file from them.
  DefaultMemoType = memoType;
  MemoBlockSize = blockSize;
  CreateTable("notes.dbf", {{"title", 'C', 10}, {"notes", 'M', 10}});
  Use(exclusive ? "notes EXCLUSIVE" : "notes");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
}

int32_t MemoTest::AppendNote(const std::string& title, const std::string& text) {
  ClearRecord();
  SetTypedText(1, title);
  const int32_t block = text.empty() ? 0 : AddMemo(text);
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  SetTypedInt(2, block);
  // In a shared table the append is done under a lock, which is released right after it.
  const bool shared = !CurrentWorkArea()->exclusive;
  if (shared) {
    EXPECT_TRUE(ALock());
  }
  Append();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  if (shared) Unlock();
  return block;
}

int32_t MemoTest::StoreReplacement(int32_t n, const std::string& text, bool announced) {
  GO(n);
  const int32_t old = TypedInt(2);
  const int32_t size = announced ? static_cast<int32_t>(text.size()) : 0;
  const int32_t block = CreateBlobDescriptor(false, old, BlobMode::Write, size);
  EXPECT_NE(block, 0) << LastErrorMsg;
  std::string bytes = text;
  if (!bytes.empty()) {
    EXPECT_EQ(WriteBlobStream(bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
  }
  DestroyBlobDescriptor();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  // The descriptor may answer a negative number; the record takes the block without the sign.
  SetTypedInt(2, block < 0 ? -block : block);
  return TypedInt(2);
}

int32_t MemoTest::ReplaceNote(int32_t n, const std::string& text, bool announced) {
  int32_t block = 0;
  // Opening the field's memo for writing and closing it without a line leaves 0 in the field,
  // which the last check compares with block.
  if (text.empty()) {
    GO(n);
    auto device = AssignMemo(static_cast<int32_t*>(FieldAddress(2)));
    EXPECT_TRUE(device);
    if (!device) return 0;
    EXPECT_EQ(device->OpenWrite(), 0);
    EXPECT_EQ(device->Close(), 0) << LastErrorMsg;
  } else {
    block = StoreReplacement(n, text, announced);
  }
  Replace();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(TypedInt(2), block);
  return block;
}

std::string MemoTest::NoteText(int32_t n) {
  GO(n);
  return MemoText(TypedInt(2));
}

std::string MemoTest::MemoPath() const {
  return dir_.File(memoType_ == 0xF5 ? "notes.fpt" : "notes.dbt");
}

uint32_t Le32At(const std::string& bytes, size_t at) {
  // A read that would run past the end answers 0 instead of touching memory outside the string.
  return at + 4 <= bytes.size() ? GetLE32(bytes.data() + at) : 0;
}
uint32_t Be32At(const std::string& bytes, size_t at) {
  return at + 4 <= bytes.size() ? GetBE32(bytes.data() + at) : 0;
}

}  // namespace vorel::test
