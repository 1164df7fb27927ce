// Version bytes of the dBASE, FoxPro and Clipper families.
#include "cli/versions.h"

namespace vorel::cli {
namespace {

struct VersionName {
  uint8_t version;
  const char* program;
};
constexpr VersionName VersionNames[] = {
    {0x02, "dBASE II"},
    {0x03, "dBASE III/IV"},
    {0x04, "dBASE 7"},
    {0x05, "dBASE 5"},
    {0x30, "Visual FoxPro"},
    {0x31, "Visual FoxPro with autoincrement fields"},
    {0x32, "Visual FoxPro with varchar/varbinary fields"},
    {0x43, "dBASE IV SQL table"},
    {0x63, "dBASE IV SQL system file"},
    {0x7B, "dBASE IV with memo"},
    {0x83, "dBASE III with memo"},
    {0x8B, "dBASE IV with memo"},
    {0x8C, "dBASE 7 with memo"},
    {0x8E, "dBASE IV with SQL table"},
    {0xCB, "dBASE IV SQL table with memo"},
    {0xE5, "Clipper SIX with SMT memo"},
    {0xF5, "FoxPro 2 with memo"},
    {0xFB, "FoxBASE"},
};

}  // namespace

std::string HexByte(uint8_t byte) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  return std::string("0x") + Digits[byte >> 4] + Digits[byte & 15];
}

std::string VersionProgram(uint8_t version) {
  for (const VersionName& entry : VersionNames)
    if (entry.version == version) return entry.program;
  return {};
}

std::string UnsupportedVersionText(uint8_t version) {
  const std::string program = VersionProgram(version);
  return HexByte(version) + ": " + (program.empty() ? "an unknown format" : program) +
         ", not supported";
}

}  // namespace vorel::cli
