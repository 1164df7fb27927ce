// The output device: console echo, alternate file and the printer through the print spooler.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/VrPrint.h"
#include "runtime_fixture.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;

class OutputDeviceTest : public RecordingErrorsTest {
 protected:
  void SetUp() override {
    RecordingErrorsTest::SetUp();
    const char* path = std::getenv("PATH");
    previousPath_ = path ? path : "";
    fs::create_directory("bin");
  }
  void TearDown() override {
    CloseOutputDevice();
    setenv("PATH", previousPath_.c_str(), 1);
  }

  // The program search path holds only our own directory, with or without a spooler in it.
  void UseSearchPathOfTest() { setenv("PATH", (fs::current_path() / "bin").c_str(), 1); }

  // A spooler that appends what it is given to a file, and notes each print job.
  void InstallRecordingSpooler() {
    std::string out = (fs::current_path() / "printed.txt").string();
    std::string jobs = (fs::current_path() / "jobs.txt").string();
    WriteFileBytes("bin/lp",
                   "#!/bin/sh\necho \"$@\" >> '" + jobs + "'\n/bin/cat >> '" + out + "'\n");
    fs::permissions("bin/lp", fs::perms::owner_all);
    UseSearchPathOfTest();
  }

  std::string previousPath_;
};

TEST_F(OutputDeviceTest, EchoesToTheConsoleOnlyWhenSwitchedOn) {
  testing::internal::CaptureStdout();
  OutputWriteLn("quiet");
  ConsoleEcho = true;
  OutputWriteLn("Hello");
  OutputWrite("Caf\xE9");  // ANSI text reaches the terminal as UTF-8
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hello\r\nCaf\xC3\xA9");
}

TEST_F(OutputDeviceTest, CopiesToTheAlternateFile) {
  WriteFileBytes("alt.txt", "kept\r\n");
  AlternateFileName = "alt.txt";
  OutputWriteLn("before the switch");
  AlternateOn = true;
  std::string longLine(300, 'L');  // more than one buffer's worth
  OutputWriteLn(longLine);
  OutputWrite("end");
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(ReadFileBytes("alt.txt"), "kept\r\n" + longLine + "\r\nend");

  AlternateFileName = "other.txt";  // a new name starts writing to the new file
  OutputWrite("next");
  EXPECT_EQ(ReadFileBytes("other.txt"), "next");
  EXPECT_EQ(ReadFileBytes("alt.txt"), "kept\r\n" + longLine + "\r\nend");
}

TEST_F(OutputDeviceTest, ReportsAFailingAlternateFile) {
  AlternateOn = true;
  AlternateFileName = "nodir\\alt.txt";
  OutputWrite("x");
  EXPECT_EQ(LastError, 3);
  EXPECT_EQ(LastErrorMsg, "Output error, alternate file: nodir\\alt.txt");

  AlternateFileName.clear();
  OutputWrite("x");
  EXPECT_EQ(LastError, 102);
  EXPECT_EQ(LastErrorMsg, "Output error, alternate file: ");
}

TEST_F(OutputDeviceTest, PrinterFailsWithoutASpooler) {
  UseSearchPathOfTest();
  PrinterOn = true;
  testing::internal::CaptureStdout();
  ConsoleEcho = true;
  OutputWrite("to the printer");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the printer");  // other sinks still get it
  EXPECT_EQ(LastError, 160);
  EXPECT_EQ(LastErrorMsg, "Output error, alternate file: ");
}

TEST_F(OutputDeviceTest, PrinterFailureHaltsByDefault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        UseSearchPathOfTest();
        HandleErrorsAtOnce = true;
        PrinterOn = true;
        OutputWriteLn("x");
      },
      testing::ExitedWithCode(160), "Device write fault.*Output error, alternate file: ");
}

TEST_F(OutputDeviceTest, PrintsThroughTheSpoolerFromTheFirstWrite) {
  InstallRecordingSpooler();
  StopUnits();
  StartUnits();  // start-up never starts a print job
  HandleErrorsAtOnce = false;
  EXPECT_FALSE(fs::exists("jobs.txt"));

  OutputWriteLn("not printed");
  PrinterOn = true;
  OutputWriteLn("Movie list");
  OutputWrite(std::string(200, 'p'));
  CloseOutputDevice();  // ends the job
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(ReadFileBytes("printed.txt"), "Movie list\r\n" + std::string(200, 'p'));
  EXPECT_EQ(ReadFileBytes("jobs.txt"), "-s\n");  // one job
}

TEST_F(OutputDeviceTest, ASpoolerThatStopsReadingGivesAnErrorNotASignal) {
  WriteFileBytes("bin/lp", "#!/bin/sh\nexec 0<&-\nexit 1\n");
  fs::permissions("bin/lp", fs::perms::owner_all);
  UseSearchPathOfTest();
  PrinterOn = true;
  // The first writes may still fit the pipe before the spooler has gone.
  for (int attempt = 0; attempt < 500 && LastError == 0; ++attempt) {
    OutputWrite(std::string(OutputBufferSize, 'x'));
    if (LastError == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(LastError, 160);
  EXPECT_EQ(LastErrorMsg, "Output error, alternate file: ");
}

TEST_F(OutputDeviceTest, ASpoolerInTheCurrentDirectoryIsNeverRun) {
  WriteFileBytes("lp", "#!/bin/sh\ntouch ran\n");
  fs::permissions("lp", fs::perms::owner_all);
  setenv("PATH", ".:bin:", 1);
  PrinterOn = true;
  OutputWrite("x");
  CloseOutputDevice();
  EXPECT_EQ(LastError, 160);
  EXPECT_FALSE(fs::exists("ran"));
}

}  // namespace
}  // namespace vorel::test
