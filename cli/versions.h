#pragma once
// Names of the DBF version bytes, for info's Format line and for the message that refuses a
// table of a format the engine does not read.
#include <cstdint>
#include <string>

namespace vorel::cli {

// "0x30" for 0x30.
std::string HexByte(uint8_t byte);
// What writes tables with this version byte: "FoxPro 2 with memo" for 0xF5, "Visual FoxPro"
// for 0x30; empty for a byte no known program writes.
std::string VersionProgram(uint8_t version);
// "0x30: Visual FoxPro, not supported" (or "0x99: an unknown format, not supported").
std::string UnsupportedVersionText(uint8_t version);

}  // namespace vorel::cli
