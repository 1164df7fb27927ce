#pragma once
// Shared pieces of the memo tests: a table with one memo field in a fresh directory and engine,
// memos stored through the engine, and little-endian reads of file bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memos/memo.h"
#include "platform/errors.h"
#include "runtime/error_codes.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {

class MemoTest : public TableTest {
 protected:
  // Creates notes.dbf (TITLE C 10, NOTES M 10) with a memo file of the given kind, and opens it.
  void CreateNotes(uint8_t memoType, uint16_t blockSize = 512, bool exclusive = true);
  // Appends a record whose memo holds text (no memo for an empty text); answers its block.
  int32_t AppendNote(const std::string& title, const std::string& text);
  // Stores text as the memo replacing record n's (a BLOB write, of announced size or not) in
  // the typed record only; answers the new block.
  int32_t StoreReplacement(int32_t n, const std::string& text, bool announced = true);
  // StoreReplacement, then the record is written; an empty text removes the memo.
  int32_t ReplaceNote(int32_t n, const std::string& text, bool announced = true);
  // The text of record n's memo, read through the engine.
  std::string NoteText(int32_t n);
  std::string MemoPath() const;
  std::string MemoBytes() const { return ReadFileBytes(MemoPath()); }

  uint8_t memoType_ = 0x8B;
};

uint32_t Le32At(const std::string& bytes, size_t at);
uint32_t Be32At(const std::string& bytes, size_t at);

}  // namespace vorel::test
