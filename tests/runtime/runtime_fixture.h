#pragma once
// Fixture of the runtime tests: a fresh temporary directory and a freshly started engine.
#include <gtest/gtest.h>

#include <string>

#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {

class RuntimeTest : public ::testing::Test {
 protected:
  TempDir dir_;
  EngineScope engine_;
};

// A fixture whose errors are recorded for inspection instead of ending the process.
class RecordingErrorsTest : public RuntimeTest {
 protected:
  void SetUp() override { HandleErrorsAtOnce = false; }
};

}  // namespace vorel::test
