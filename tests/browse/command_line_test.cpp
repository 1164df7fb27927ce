// vorel-browse's command line: usage and version without opening anything, --read-only, and a
// message instead of Qt's abort when there is no display.
#include "browse/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using browse::ParseCommandLine;
using vorel::test::RunCommand;

TEST(BrowseCommandLine, OptionsAndTable) {
  const struct {
    std::vector<std::string> arguments;
    bool opens;
    std::string table;
    bool readOnly;
    int status;
    std::string output;  // a part of it
  } cases[] = {
      {{}, true, "", false, 0, ""},
      {{"films.DBF"}, true, "films.DBF", false, 0, ""},
      {{"--read-only", "films.DBF"}, true, "films.DBF", true, 0, ""},
      {{"--", "--help.DBF"}, true, "--help.DBF", false, 0, ""},
      {{"--help"}, false, "", false, 0, "Usage: vorel-browse [--read-only] [--codepage N] [TABLE]"},
      {{"films.DBF", "-h"}, false, "", false, 0, "Usage:"},
      {{"--version"}, false, "", false, 0, "vorel-browse 0."},
      {{"--colour"}, false, "", false, 2, "unknown option --colour"},
      {{"a.DBF", "b.DBF"}, false, "", false, 2, "one table at a time"},
  };
  for (const auto& c : cases) {
    const browse::CommandLine line = ParseCommandLine(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    ASSERT_EQ(line.options.has_value(), c.opens) << shown;
    EXPECT_EQ(line.status, c.status) << shown;
    EXPECT_NE(line.output.find(c.output), std::string::npos) << shown << line.output;
    if (!c.opens) continue;
    EXPECT_EQ(line.options->table, c.table) << shown;
    EXPECT_EQ(line.options->readOnly, c.readOnly) << shown;
  }
}

TEST(BrowseCommandLine, CodePage) {
  const browse::CommandLine given = ParseCommandLine({"--codepage", "950", "films.DBF"});
  ASSERT_TRUE(given.options.has_value()) << given.output;
  EXPECT_EQ(given.options->codePage, 950);
  EXPECT_EQ(given.options->table, "films.DBF");
  EXPECT_EQ(ParseCommandLine({"films.DBF"}).options->codePage, 0);
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--codepage"},
                                                {"--codepage", "big5", "films.DBF"},
                                                {"--codepage", "70000"}}) {
    const browse::CommandLine line = ParseCommandLine(wrong);
    EXPECT_FALSE(line.options.has_value());
    EXPECT_EQ(line.status, 2);
    EXPECT_NE(line.output.find("--codepage takes a code page number"), std::string::npos);
  }
}

TEST(BrowseCommandLine, TheProgramPrintsUsageAndVersionAndNeedsADisplay) {
  vorel::test::TempDir dir;
  const std::string program = VOREL_BROWSE_PROGRAM;
  EXPECT_EQ(RunCommand("'" + program + "' --help; echo status=$?").rfind("Usage: vorel-browse", 0),
            0u);
  EXPECT_NE(RunCommand("'" + program + "' --help").find("--read-only"), std::string::npos);
  EXPECT_EQ(RunCommand("'" + program + "' --version"), "vorel-browse " VOREL_TEST_VERSION "\n");
  const std::string headless = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                          program + "' films.DBF 2>&1; echo status=$?");
  EXPECT_EQ(headless,
            "vorel-browse: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\nstatus=1\n");
  // A local X display nobody serves.
  EXPECT_EQ(RunCommand("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9731 '" + program +
                       "' films.DBF 2>&1; echo status=$?"),
            "vorel-browse: no display at DISPLAY=:9731 (set DISPLAY, or "
            "QT_QPA_PLATFORM=offscreen)\nstatus=1\n");
}

}  // namespace
