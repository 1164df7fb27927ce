// The default handling: a message box captioned "Program halted." and the end of the process
// with the error code as its status.
#include <cstdio>
#include <string>

#include "platform/ui.h"
#include "runtime_fixture.h"

namespace vorel::test {
namespace {

class HaltTest : public RuntimeTest {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

using testing::ExitedWithCode;

TEST_F(HaltTest, ExitsWithTheErrorCodeAndShowsTheMessage) {
  EXPECT_EXIT(SetError(215, "No database in use [GO]  WorkArea = 3"), ExitedWithCode(215),
              "Program halted\\..*Error # 215 \\(No database in use\\)");
  EXPECT_EXIT(SetError(2, "File:  movie.dbf  [Use]"), ExitedWithCode(2), "movie\\.dbf  \\[Use\\]");
}

TEST_F(HaltTest, CodesBeyondAStatusByteExitWith255) {
  // 1280 modulo 256 is 0: the process must not look successful.
  EXPECT_EXIT(SetError(1280, "net"), ExitedWithCode(255), "Error # 1280 \\(Network Error\\)");
  EXPECT_EXIT(SetError(256, "x"), ExitedWithCode(255), "Error # 256 \\(Undefined error\\)");
  EXPECT_EXIT(SetError(255, "x"), ExitedWithCode(255), "Error # 255");
}

TEST_F(HaltTest, FreeingAnEmptyPointerEndsWithCode9) {
  EXPECT_EXIT(
      {
        void* p = nullptr;
        FreeMemory(p, 16);
      },
      ExitedWithCode(9),
      "Error # 9 \\(Memory block address invalid\\).*Attempt to free NIL pointer "
      "\\[FreeMem\\(\\)\\]");
}

TEST_F(HaltTest, TheMessageBoxGetsAtMost255Characters) {
  // The box receives the first 255 characters; the code in front is never cut.
  auto report = [](std::string_view text, std::string_view caption, platform::MessageIcon icon,
                   platform::MessageButtons buttons) {
    std::fprintf(stderr, "box[%zu|%.*s|%d|%d|%.*s]\n", text.size(),
                 static_cast<int>(caption.size()), caption.data(),
                 icon == platform::MessageIcon::Error, buttons == platform::MessageButtons::Ok, 11,
                 text.data());
    return platform::MessageResult::Ok;
  };
  EXPECT_EXIT(
      {
        platform::Ui.messageBox = report;
        SetError(1250, std::string(400, 'x'));
      },
      ExitedWithCode(255), "box\\[255\\|Program halted\\.\\|1\\|1\\|Error # 125\\]");
}

TEST_F(HaltTest, DeferredErrorsAreHandledWhenAsked) {
  SetHandleErrorsAtOnce(false);
  SetError(33, "File:  a.dbf [RLock]");
  EXPECT_FALSE(Halted);
  EXPECT_EXIT(HandleError(), ExitedWithCode(33), "File lock violation");
}

}  // namespace
}  // namespace vorel::test
