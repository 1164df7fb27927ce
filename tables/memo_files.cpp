// Memo files created beside new tables: the initial header of each kind.
#include <cstring>

#include "tables/dbf_internal.h"
#include "tables/vrdbflow.h"

namespace vorel {

std::string GetMemoExtension(uint8_t typeByte) {
  if (!IsAcceptedVersion(typeByte)) typeByte = DefaultMemoType;
  return (typeByte == 0xF5 || typeByte == 0x30) ? "FPT" : "DBT";
}

std::vector<uint8_t> NewMemoHeader(uint8_t memoType, uint16_t blockSize,
                                   std::string_view tableName) {
  if (blockSize == 0) blockSize = 512;
  if (memoType == 0x83) {
    std::vector<uint8_t> bytes(513, 0);
    PutLE32(&bytes[0], 1);
    bytes[512] = 0x1A;
    return bytes;
  }
  if (memoType == 0xF5) {
    std::vector<uint8_t> bytes(512, 0);
    PutBE32(&bytes[0], 511u / blockSize + 1);
    PutBE16(&bytes[6], blockSize);
    return bytes;
  }
  std::vector<uint8_t> bytes(24, 0);
  PutLE32(&bytes[0], 1);
  std::memcpy(&bytes[8], tableName.data(), std::min<size_t>(tableName.size(), 8));
  bytes[18] = 0x02;
  bytes[19] = 0x01;
  PutLE16(&bytes[20], blockSize);
  return bytes;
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
  const std::vector<uint8_t> header = NewMemoHeader(memoType, blockSize, BaseName(name));
  code = file.WriteAt(0, header.data(), header.size());
  const uint16_t closeCode = file.Close();
  if (code == 0) code = closeCode;
  if (code != 0) SetError(code, name + " [" + std::string(command) + "]");
}

}  // namespace vorel
