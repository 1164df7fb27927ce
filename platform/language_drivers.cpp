// Language-driver ids of dBASE and FoxPro, by the code page they name.
#include "platform/language_drivers.h"

namespace vorel::platform {
namespace {

struct DriverPage {
  uint8_t driver;
  uint16_t page;
};
// Several ids name one page (one per country of the DOS versions); for writing, the first id
// of a page in this list is the one used, so each page's plain driver comes first.
constexpr DriverPage DriverPages[] = {
    // The plain drivers, written by import.
    {0x01, 437},
    {0x02, 850},
    {0x03, 1252},
    {0x64, 852},
    {0x65, 866},
    {0x66, 865},
    {0x67, 861},
    {0x68, 895},
    {0x69, 620},
    {0x6A, 737},
    {0x6B, 857},
    {0x7B, 932},
    {0x7A, 936},
    {0x79, 949},
    {0x78, 950},
    {0x7C, 874},
    {0x7D, 1255},
    {0x7E, 1256},
    {0xC8, 1250},
    {0xC9, 1251},
    {0xCA, 1254},
    {0xCB, 1253},
    // The country drivers of dBASE IV and FoxPro.
    {0x08, 865},
    {0x09, 437},
    {0x0A, 850},
    {0x0B, 437},
    {0x0D, 437},
    {0x0E, 850},
    {0x0F, 437},
    {0x10, 850},
    {0x11, 437},
    {0x12, 850},
    {0x13, 932},
    {0x14, 850},
    {0x15, 437},
    {0x16, 850},
    {0x17, 865},
    {0x18, 437},
    {0x19, 437},
    {0x1A, 850},
    {0x1B, 437},
    {0x1C, 863},
    {0x1D, 850},
    {0x1F, 852},
    {0x22, 852},
    {0x23, 852},
    {0x24, 860},
    {0x25, 850},
    {0x26, 866},
    {0x37, 850},
    {0x40, 852},
    {0x4D, 936},
    {0x4E, 949},
    {0x4F, 950},
    {0x50, 874},
    {0x57, 1252},
    {0x58, 1252},
    {0x59, 1252},
    {0x6C, 863},
    {0x86, 737},
    {0x87, 852},
    {0x88, 857},
};

}  // namespace

uint16_t CodePageOfLanguageDriver(uint8_t driver) {
  for (const DriverPage& entry : DriverPages)
    if (entry.driver == driver) return entry.page;
  return 0;
}

uint8_t LanguageDriverOfCodePage(uint16_t page) {
  for (const DriverPage& entry : DriverPages)
    if (entry.page == page) return entry.driver;
  return 0;
}

}  // namespace vorel::platform
