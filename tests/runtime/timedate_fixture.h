#pragma once
// Fixture of the date tests: a fresh engine with fixed, locale-independent date settings.
#include <gtest/gtest.h>

#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {

class DatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DateType = 0;
    CenturyOn = 0;
    Epoch = 1956;
    HandleErrorsAtOnce = false;  // errors are recorded and inspected, not shown
  }

  // Sets the type and century switch for one case.
  static void Use(uint8_t type, uint8_t century) {
    DateType = type;
    CenturyOn = century;
  }

  TempDir dir_;
  EngineScope engine_;
};

}  // namespace vorel::test
