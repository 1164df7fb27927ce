// Language-driver ids of dBASE and its successors, by the code page they name.
#include "platform/language_drivers.h"

namespace vorel::platform {
namespace {

struct DriverPage {
  uint8_t driver;
  uint16_t page;
};
constexpr DriverPage DriverPages[] = {
    {0x01, 437}, {0x02, 850}, {0x03, 1252}, {0x09, 437},  {0x0A, 850}, {0x0B, 437},  {0x0D, 437},
    {0x0E, 850}, {0x0F, 437}, {0x10, 850},  {0x11, 437},  {0x12, 850}, {0x14, 850},  {0x15, 437},
    {0x16, 850}, {0x18, 437}, {0x19, 437},  {0x1A, 850},  {0x1B, 437}, {0x1D, 850},  {0x25, 850},
    {0x26, 866}, {0x37, 850}, {0x58, 1252}, {0x59, 1252}, {0x65, 866}, {0xC9, 1251},
};

}  // namespace

uint16_t CodePageOfLanguageDriver(uint8_t driver) {
  for (const DriverPage& entry : DriverPages)
    if (entry.driver == driver) return entry.page;
  return 0;
}

}  // namespace vorel::platform
