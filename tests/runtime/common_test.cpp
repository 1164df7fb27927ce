// Settings and hook tables at start-up, memory blocks, code-page conversion, trimming,
// file names and directory search.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/codepage.h"
#include "platform/system.h"
#include "runtime/hooks.h"
#include "runtime/timedate.h"
#include "runtime_fixture.h"

namespace vorel::test {
namespace {

// Each setting is first given a value other than its start-up value, so a setting that StartUnits
// forgot would show up below.
TEST_F(RuntimeTest, StartUpRestoresEverySetting) {
  AnsiData = true;
  MultiUser = false;
  DefaultMemoType = 3;
  MemoBlockSize = 64;
  CurrentArea = 9;
  ConsoleEcho = AlternateOn = PrinterOn = true;
  AlternateFileName = "alt.txt";
  IndexHooks.OrderActive = [] { return true; };
  // Any non-null address will do; the flag is not read through it.
  IndexHooks.FoundFlag = &AnsiData;
  IndexSubsystemPresent = true;
  ParserHooks.Evaluate = [](CompiledExpr*) -> void* { return nullptr; };

  StopUnits();
  // Checked between the two calls because StopUnits already has to clear the file name, not just
  // StartUnits.
  EXPECT_EQ(AlternateFileName, "");
  StartUnits();

  EXPECT_FALSE(AnsiData);
  EXPECT_TRUE(MultiUser);
  EXPECT_EQ(DefaultMemoType, 0x8B);
  EXPECT_EQ(MemoBlockSize, 512);
  EXPECT_EQ(CurrentArea, 1);
  EXPECT_FALSE(ConsoleEcho);
  EXPECT_FALSE(AlternateOn);
  EXPECT_FALSE(PrinterOn);
  EXPECT_FALSE(IndexHooks.OrderActive);
  EXPECT_EQ(IndexHooks.FoundFlag, nullptr);
  EXPECT_FALSE(IndexSubsystemPresent);
  EXPECT_FALSE(ParserHooks.Evaluate);
}

TEST_F(RuntimeTest, NumberCharactersFollowTheDateType) {
  // The date type is taken as start-up left it, so the test accepts whichever convention is in
  // force: 3 to 6 write 1.234,5, type 8 writes 1 234.5 and the others 1,234.5.
  if (DateType >= 3 && DateType <= 6) {
    EXPECT_EQ(DecimalPoint, ',');
    EXPECT_EQ(ThousandsSeparator, '.');
  } else {
    EXPECT_EQ(DecimalPoint, '.');
    EXPECT_EQ(ThousandsSeparator, DateType == 8 ? ' ' : ',');
  }
  // Epoch lies 70 years before the current year: in 2030 it is 1960.
  EXPECT_EQ(Epoch + 70, platform::Today().year);
}

TEST_F(RecordingErrorsTest, MemoryBlocksAreAllocatedAndReleased) {
  void* p = nullptr;
  GetMemory(p, 1000);
  ASSERT_NE(p, nullptr);
  // Writes the whole block, so that a block shorter than asked for can be noticed by memory
  // checkers.
  std::fill_n(static_cast<char*>(p), 1000, 'a');
  FreeMemory(p, 1000);
  // FreeMemory clears the caller's pointer. That is why the second call below sees a null pointer
  // and reports error 9 instead of freeing the block twice.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(LastError, 0);

  FreeMemory(p, 1000);
  EXPECT_EQ(LastError, 9);
  EXPECT_EQ(LastErrorMsg, "Attempt to free NIL pointer [FreeMem()]");
  EXPECT_EQ(MaxAvail(), 2147483647);
}

TEST_F(RuntimeTest, ConvertsBetweenAnsiAndOem) {
  platform::SelectCodePages(1252, 437);
  EXPECT_EQ(AnsiToOem(""), "");
  // The blank after \xE9 is needed: in "\xE9A" the letter would be read as a further hex digit.
  EXPECT_EQ(AnsiToOem("Caf\xE9 A"), "Caf\x82 A");
  EXPECT_EQ(OemToAnsi("M\x84rz"), "M\xE4rz");
  std::string all;
  // c is an int because an 8-bit counter would wrap before reaching 256.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // Every byte gives exactly one byte, the zero byte and characters without an OEM counterpart
  // included.
  EXPECT_EQ(AnsiToOem(all).size(), 256u);
}

TEST(TrimBothTest, RemovesBlanksAndControlCharacters) {
  EXPECT_EQ(TrimBoth(" \t\r\n "), "");
  EXPECT_EQ(TrimBoth(""), "");
  EXPECT_EQ(TrimBoth("\x01 title, C \x1F"), "title, C");
  EXPECT_EQ(TrimBoth("a\tb"), "a\tb");
  // 0xA0 is negative as a signed char, so a signed comparison with the blank would wrongly cut it
  // off.
  EXPECT_EQ(TrimBoth("\xA0x\xA0"), "\xA0x\xA0");  // code 160 is a character
}

struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
};

// The directory keeps its final separator and the extension its dot. Only the last dot after the
// last separator counts, so "a.b\c.d.e" gives "c.d" and ".e". A bare drive gets a backslash: "C:"
// becomes "C:\".
TEST(FileNameTest, SplitsIntoDirectoryNameAndExtension) {
  const SplitCase cases[] = {
      {"C:\\DATA\\MOVIE.DBF", "C:\\DATA\\", "MOVIE", ".DBF"},
      {"movie.dbf", "", "movie", ".dbf"},
      {"movie", "", "movie", ""},
      {"C:movie.dbf", "C:\\", "movie", ".dbf"},
      {"data/sub/movie.dbf", "data/sub/", "movie", ".dbf"},
      {"a.b\\c.d.e", "a.b\\", "c.d", ".e"},
      {"dir\\", "dir\\", "", ""},
      {"name.", "", "name", "."},
      {"", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

TEST(FileNameTest, CutsPartsToTheirCapacities) {
  std::string longName(100, 'n'), longExt(100, 'e');
  PathParts parts = SplitPath("d\\" + longName + "." + longExt);
  EXPECT_EQ(parts.name, std::string(64, 'n'));
  // The capacity of 64 includes the dot here, which leaves 63 letters; DefaultExtension below cuts
  // its argument to 64 before adding the dot.
  EXPECT_EQ(parts.ext, "." + std::string(63, 'e'));
  EXPECT_EQ(FileNameOnly(longName + "." + longExt),
            std::string(64, 'n') + "." + std::string(63, 'e'));
  EXPECT_EQ(BaseName(std::string(300, 'f')).size(), 64u);
  EXPECT_EQ(DefaultExtension("x", std::string(100, 'e')), "x." + std::string(64, 'e'));
  // The path alone is 256 characters long and would be 260 with ".DBT"; the result may not exceed
  // 255.
  EXPECT_LE(ForceExtension(std::string(254, 'd') + "\\a", "DBT").size(), 255u);
}

TEST(FileNameTest, ChangesExtensions) {
  EXPECT_EQ(DefaultExtension("C:\\DATA\\MOVIE", "DBF"), "C:\\DATA\\MOVIE.DBF");
  EXPECT_EQ(DefaultExtension("C:\\DATA\\MOVIE.TXT", "DBF"), "C:\\DATA\\MOVIE.TXT");
  // Trailing blanks are removed before the extension is added.
  EXPECT_EQ(DefaultExtension("MOVIE  ", "DBF"), "MOVIE.DBF");
  EXPECT_EQ(ForceExtension("C:\\DATA\\MOVIE.DBF", "DBT"), "C:\\DATA\\MOVIE.DBT");
  EXPECT_EQ(ForceExtension("data/movie", "MDX"), "data/movie.MDX");
  EXPECT_EQ(DropExtension("C:\\DATA\\MOVIE.DBF"), "C:\\DATA\\MOVIE");
  // The dot belongs to the directory, so there is no extension to drop.
  EXPECT_EQ(DropExtension("v1.2\\movie"), "v1.2\\movie");
  EXPECT_EQ(FileNameOnly("C:\\DATA\\MOVIE.DBF"), "MOVIE.DBF");
  EXPECT_EQ(BaseName("C:\\DATA\\MOVIE.DBF"), "MOVIE");
}

TEST_F(RuntimeTest, FullPathExpandsAgainstTheCurrentDirectory) {
  std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(FullPath("movie.dbf"), here + "/movie.dbf");
  EXPECT_EQ(FullPath("sub\\..\\movie.dbf"), here + "/movie.dbf");
  EXPECT_EQ(FullPath("/x/y.dbf"), "/x/y.dbf");
}

TEST_F(RuntimeTest, SearchKeepsThePlatformCodeInLastIoError) {
  WriteFileBytes("a.dbf", "1");
  WriteFileBytes("b.dbf", "2");
  WriteFileBytes("c.txt", "3");
  SearchRec record;
  // A set, because the order of the names is not the point here.
  std::set<std::string> found;
  for (uint16_t code = SearchFirst("*.dbf", platform::FileAttr::Archive, record); code == 0;
       code = SearchNext(record)) {
    EXPECT_EQ(LastIoError, 0);
    found.insert(record.name);
  }
  SearchClose(record);
  EXPECT_EQ(found, (std::set<std::string>{"a.dbf", "b.dbf"}));
  // 18 is the code that ended the loop, and SearchClose has not overwritten it.
  EXPECT_EQ(LastIoError, 18);

  EXPECT_NE(SearchFirst("nodir\\*.dbf", platform::FileAttr::Archive, record), 0);
  // 3 means that the path was not found; 2 would mean a directory without a match.
  EXPECT_EQ(LastIoError, 3);
  SearchClose(record);
}

}  // namespace
}  // namespace vorel::test
