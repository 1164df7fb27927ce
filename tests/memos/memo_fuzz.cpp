/*
 * Builds a valid one-field table, replaces its memo file with the input bytes and opens it, so the
 * engine meets damaged data by its normal path. If the open succeeds, the memos are read as text,
 * as lines and as a stream, and then one is added.
 */
#include "tests/memos/memo_fuzz.h"

#include <memory>
#include <string>
#include <vector>

#include "memos/memo.h"
#include "runtime/byte_coding.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/vrdbflow.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vorel;

constexpr uint8_t kKinds[] = {0x83, 0x8B, 0xF5};

// Every way of reading the memo that the record names, then one write.
void ExerciseMemo(int32_t block) {
  MemoText(block);
  GetMemo(block);
  char buffer[700];
  if (CreateBlobDescriptor(true, block, BlobMode::Read) != 0) {
    while (ReadBlobStream(buffer, sizeof buffer) > 0) {
    }
    SeekBlobStream(0, 2);
    DestroyBlobDescriptor();
  }
  AddMemo("fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  std::unique_ptr<EngineScope> engine;
  // An engine already started by the process is used as it is; otherwise one lives for this input
  // alone.
  if (!UnitsStarted()) engine = std::make_unique<EngineScope>();
  HandleErrorsAtOnce = false;
  const uint8_t kind = kKinds[data[0] % 3];
  const int32_t block = static_cast<int32_t>(GetLE32(data + 1));
  DefaultMemoType = kind;
  DbfFile work;
  const FieldInfo notes{"NOTES", 'M', 10, 0, 0};
  CreateDbf(work, "fuzz.dbf", std::span<const FieldInfo>(&notes, 1));
  const std::string memoName = kind == 0xF5 ? "fuzz.fpt" : "fuzz.dbt";
  vorel::test::WriteFileBytes(memoName,
                              std::string(reinterpret_cast<const char*>(data + 5), size - 5));
  Use("fuzz EXCLUSIVE");
  if (LastError == 0) {
    ExerciseMemo(block);
    // The block from the input often lies outside the file, so the first block is tried too.
    ExerciseMemo(1);
  }
  CloseAll();
  return 0;
}
