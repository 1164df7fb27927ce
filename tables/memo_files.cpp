// Memo files created beside new tables, with the initial header of their kind.
#include <cstring>

#include "tables/dbf_internal.h"
#include "tables/memo_format.h"
#include "tables/vrdbflow.h"

namespace vorel {

std::string GetMemoExtension(uint8_t typeByte) {
  if (!IsAcceptedVersion(typeByte)) typeByte = DefaultMemoType;
  return (typeByte == 0xF5 || typeByte == 0x30) ? "FPT" : "DBT";
}

void CreateMemofile(std::string_view fileName, uint8_t memoType, uint16_t blockSize,
                    std::string_view command) {
  LastError = 0;
  // The extension follows the case of the name's own (sales.dbf gets sales.dbt beside it).
  std::string extension = GetMemoExtension(memoType);
  const std::string given = SplitPath(fileName).ext;
  if (!given.empty() && given == platform::AnsiLowerString(given))
    extension = platform::AnsiLowerString(extension);
  const std::string name = ForceExtension(fileName, extension);
  platform::PlatformFile file;
  uint16_t code = file.Create(name, platform::Share::DenyNone);
  if (code != 0) {
    SetError(code, "Cannot create memo file " + name + " [" + std::string(command) + "]");
    return;
  }
  const std::vector<uint8_t> header = memo_format::NewHeader(memoType, blockSize, BaseName(name));
  code = file.WriteAt(0, header.data(), header.size());
  const uint16_t closeCode = file.Close();
  if (code == 0) code = closeCode;
  if (code != 0) SetError(code, name + " [" + std::string(command) + "]");
}

}  // namespace vorel
