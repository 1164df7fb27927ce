// The error channel: texts of the codes, recording, fetching and the handling switches.
#include <string>
#include <vector>

#include "runtime_fixture.h"

namespace vorel::test {
namespace {

// Exercises the error channel: the mapping from code to text, and the recording and handling that
// share LastError, PendingError and LastErrorMsg. An error is recorded first and then, unless
// handling is deferred or the engine is halted, handled at once. Fetching the text consumes the
// message and the pending code. The cases on RecordingErrorsTest run with handling deferred, so
// SetError returns; the cases on RuntimeTest start with it on and must choose another mode before
// they set an error, because the default handling ends the process.
struct TextCase {
  uint16_t code;
  const char* text;
};

TEST(ErrorTextTest, MapsCodesOfEveryRange) {
  // The codes sit at the edges of the known ranges: 36 has a text and 37 has none, 1203 to 1299
  // share one text and 1300 has its own. An unknown code still shows its number, and only 0 gives
  // an empty text.
  const TextCase cases[] = {
      {0, ""},
      {1, "Error # 1 (Invalid DOS function code)"},
      {2, "Error # 2 (File not found)"},
      {7, "Error # 7 (Undefined error)"},
      {18, "Error # 18 (Too many open files)"},
      {36, "Error # 36 (File sharing buffer overflow)"},
      {37, "Error # 37 (Undefined error)"},
      {60, "Error # 60 (Remote adapter incompatible)"},
      {101, "Error # 101 (Disk write error (probable cause: Disk Full).)"},
      {162, "Error # 162 (File sharing violation)"},
      {209, "Error # 209 (Overlay file read error)"},
      {222, "Error # 222 (Corrupted index file)"},
      {227, "Error # 227 (Insufficient disk space )"},
      {228, "Error # 228 (Unbalanced Push/Pop operation )"},
      {232, "Error # 232 (Undefined error)"},
      {243, "Error # 243 (TimeDiff result negative)"},
      {254, "Error # 254 (Vorel internal error)"},
      {266, "Error # 266 (Invalid size)"},
      {350, "Error # 350 (Undefined error)"},
      {1019,
       "Error # 1019 (Invalid memo operation: database not open or no memo field in database)"},
      {1103, "Error # 1103 (Invalid Operation )"},
      {1202,
       "Error # 1202 (Semaphore file error. Possible solutions: log into network or load "
       "SHARE.EXE before running Windows)"},
      {1203, "Error # 1203 (Network Error)"},
      {1250, "Error # 1250 (Network Error)"},
      {1299, "Error # 1299 (Network Error)"},
      {1300, "Error # 1300 (File format not supported)"},
      {1401, "Error # 1401 (Undefined error)"},
      {65535, "Error # 65535 (Undefined error)"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << "code " << c.code;
}

TEST_F(RecordingErrorsTest, SetErrorOnlyRecordsWhileHandlingIsDeferred) {
  SetError(215, "x");
  EXPECT_EQ(LastError, 215);
  EXPECT_EQ(PendingError, 215);
  EXPECT_EQ(LastErrorText(), "Error # 215 (No database in use)\r\nx");
  EXPECT_EQ(LastErrorText(), "");  // the message has been taken
  // Fetching the text clears the pending code but not LastError, so a caller can still branch on
  // 215 afterwards.
  EXPECT_EQ(LastError, 215);
  EXPECT_EQ(PendingError, 0);
}

TEST_F(RecordingErrorsTest, TakeErrorMsgEmptiesTheMessage) {
  SetError(2, "File:  a.dbf  [GetDbfRecord]");
  EXPECT_EQ(TakeErrorMsg(), "File:  a.dbf  [GetDbfRecord]");
  EXPECT_EQ(LastErrorMsg, "");
  EXPECT_EQ(PendingError, 0);
  // Taking the raw message settles the error too, so the full text comes back empty rather than as
  // the bare text of code 2.
  EXPECT_EQ(LastErrorText(), "");
}

TEST_F(RuntimeTest, SwitchSettersReturnThePreviousValue) {
  // The order matters: the first result shows the start-up value, the second shows that the first
  // call took effect, and the last call of each pair puts the default back.
  EXPECT_TRUE(SetHandleErrorsAtOnce(false));
  EXPECT_FALSE(SetHandleErrorsAtOnce(true));
  EXPECT_TRUE(HandleErrorsAtOnce);
  EXPECT_FALSE(SetRaiseOnError(true));
  EXPECT_TRUE(SetRaiseOnError(false));
  EXPECT_FALSE(RaiseOnError);
}

TEST_F(RuntimeTest, HandleErrorWithoutAnErrorDoesNothing) {
  testing::internal::CaptureStderr();
  HandleError();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(Halted);
}

TEST_F(RuntimeTest, ExceptionModeRaisesTheFullText) {
  SetRaiseOnError(true);
  // Longer than the 255 characters a message box receives, so the comparison proves that the
  // exception carries the text uncut.
  std::string message(400, 'm');
  try {
    SetError(222, message);
    FAIL() << "no exception";
  } catch (const EVorelError& e) {
    EXPECT_EQ(e.Message(), "Error # 222 (Corrupted index file)\r\n" + message);
  }
  EXPECT_FALSE(Halted);
  EXPECT_EQ(LastError, 222);
  EXPECT_EQ(LastErrorText(), "");  // the handling took the message
}

TEST_F(RuntimeTest, RaiseVorelErrorCarriesItsText) {
  EXPECT_THROW(RaiseVorelError("boom"), EVorelError);
  try {
    // Raised a second time to catch it through the base class, as a handler that knows nothing of
    // EVorelError would.
    RaiseVorelError("boom");
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "boom");
  }
}

TEST_F(RuntimeTest, ErrorProcReplacesTheBuiltInHandling) {
  std::vector<std::string> seen;
  ErrorProc = [&seen] { seen.push_back(std::to_string(LastError) + ":" + LastErrorText()); };
  SetRaiseOnError(true);  // the procedure decides; no exception either
  SetError(215, "No database in use [GO]  WorkArea = 1");
  SetError(0, "");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0],
            "215:Error # 215 (No database in use)\r\nNo database in use [GO]  WorkArea = 1");
  EXPECT_EQ(seen[1], "0:");  // the procedure is called even for code 0
  EXPECT_FALSE(Halted);
}

TEST_F(RuntimeTest, NothingIsHandledOnceHalted) {
  bool called = false;
  Halted = true;
  SetError(215, "x");  // would end the process if handled
  ErrorProc = [&called] { called = true; };
  SetError(215, "y");
  EXPECT_FALSE(called);
  // Halting stops the handling, not the recording: the second call still replaces "x" with "y".
  EXPECT_EQ(LastError, 215);
  EXPECT_EQ(LastErrorMsg, "y");
}

TEST_F(RuntimeTest, StartUpRestoresTheInitialErrorState) {
  SetHandleErrorsAtOnce(false);
  SetRaiseOnError(true);
  SetError(3, "left over");
  ErrorProc = [] {};
  // Each value is first moved away from its default, so the checks after StartUnits can pass only
  // if start-up resets it.
  LastIoError = 18;
  StopUnits();
  EXPECT_EQ(LastErrorMsg, "");  // shut-down clears the message
  StartUnits();
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(PendingError, 0);
  EXPECT_TRUE(HandleErrorsAtOnce);
  EXPECT_FALSE(RaiseOnError);
  EXPECT_FALSE(ErrorProc);
  EXPECT_FALSE(Halted);
  EXPECT_EQ(LastIoError, 0);
}

}  // namespace
}  // namespace vorel::test
