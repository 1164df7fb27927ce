// Running the tool and writing the fixture tables.
#include "tests/cli/cli_fixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

namespace vorel::test {
namespace {

// Runs the command-line tool and the script interpreters through the shell, passing input, output
// and errors through fixed file names in the current directory, so a new run overwrites what the
// previous one left. The movie and engine tables are first written and closed by Python or by the
// engine, and then have their header date patched as plain bytes. Helpers that use ASSERT return
// void, and a failed ASSERT leaves the helper but not the test that called it.
int ExitStatusOf(int systemResult) {
  return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1;
}

}  // namespace

// Makes one shell word of the text. A single quote cannot be escaped inside single quotes, so each
// one closes the quotes, adds an escaped quote and opens them again: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The arguments reach the shell unchanged, so callers quote values with blanks or special
// characters themselves. The status is -1 when the shell did not exit normally.
ToolRun RunToolWithInput(const std::string& arguments, const std::string& input) {
  WriteFileBytes("tool.in", input);
  const std::string command =
      std::string(VOREL_TOOL) + " " + arguments + " > tool.out 2> tool.err < tool.in";
  ToolRun run;
  run.status = ExitStatusOf(std::system(command.c_str()));
  run.out = ReadFileBytes("tool.out");
  run.err = ReadFileBytes("tool.err");
  return run;
}

ToolRun RunTool(const std::string& arguments) {
  return RunToolWithInput(arguments, "");
}

ToolRun RunToolOnTerminal(const std::string& arguments, const std::string& input) {
  WriteFileBytes("tool.in", input);
  const std::string inner = std::string(VOREL_TOOL) + " " + arguments;
  // The inner command has quotes of its own and must arrive as one word after -c. The -e option
  // makes script return the tool's exit status instead of its own.
  const std::string command =
      "script -qec " + Quoted(inner) + " /dev/null > tool.out 2> tool.err < tool.in";
  ToolRun run;
  run.status = ExitStatusOf(std::system(command.c_str()));
  // The terminal turns line feeds into CR LF.
  for (char c : ReadFileBytes("tool.out"))
    if (c != '\r') run.out += c;
  // On the pseudo-terminal the tool's standard error is mixed into run.out; this file holds just
  // what script itself reports.
  run.err = ReadFileBytes("tool.err");
  return run;
}

void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(VOREL_GOLDEN_DIR) + "/" + name;
  const char* update = std::getenv("VOREL_UPDATE_GOLDEN");
  // Any value other than "1" still compares. In update mode nothing is checked, so the test passes
  // with whatever text it got.
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    WriteFileBytes(path, text);
    return;
  }
  EXPECT_EQ(text, ReadFileBytes(path)) << "golden file " << path;
}

bool RunPython(const std::string& script) {
  WriteFileBytes("script.py", script);
  return std::system("/usr/bin/python3 script.py > python.out 2> python.err") == 0;
}

bool HasPythonModule(const std::string& module) {
  return std::system(("/usr/bin/python3 -c 'import " + module + "' 2>/dev/null").c_str()) == 0;
}

// The index is opened once without a tag to get the tag names, then again for each tag to walk its
// keys. Errors go into the same file as the output, so a failing script shows up as a mismatch in
// the caller's comparison.
std::string PerlTagOrder(const std::string& dbf, const std::string& mdx) {
  WriteFileBytes("tags.pl",
                 "use XBase; use XBase::Index;\n"
                 "my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;\n"
                 "my $all = XBase::Index->new($ARGV[1], dbf => $t) or die XBase::Index->errstr;\n"
                 "for my $tag ($all->tags) {\n"
                 "  my $i = XBase::Index->new($ARGV[1], dbf => $t, tag => $tag) or die;\n"
                 "  my @records;\n"
                 "  $i->prepare_select;\n"
                 "  while (my ($key, $record) = $i->fetch) { push @records, $record; }\n"
                 "  print \"$tag: @records\\n\";\n"
                 "}\n");
  std::system(("perl tags.pl " + dbf + " " + mdx + " > perl.out 2>&1").c_str());
  return ReadFileBytes("perl.out");
}

void SetHeaderDate(const std::string& path, int year, int month, int day) {
  std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 4u);
  // The year is stored as one byte counted from 1900: 2024 becomes 124.
  bytes[1] = static_cast<char>(year - 1900);
  bytes[2] = static_cast<char>(month);
  bytes[3] = static_cast<char>(day);
  WriteFileBytes(path, bytes);
}

void WritePythonMovies(const std::string& path) {
  ASSERT_TRUE(HasPythonModule("dbf")) << "python3-dbf is not installed";
  ASSERT_TRUE(RunPython(
      "import datetime, dbf\n"
      "t = dbf.Table('" +
      path +
      "', 'title C(20); year N(4,0); premiere D; price N(8,2); "
      "seen L', codepage='cp1252')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append(('Metropolis', 1927, datetime.date(1927, 1, 10), 12.5, True))\n"
      "t.append(('Am\\u00e9lie, \"le\" film', 2001, datetime.date(2001, 4, 25), 3.25, False))\n"
      "t.append(('Nosferatu', 1922, None, None, None))\n"
      "dbf.delete(t[2])\n"
      "t.close()\n"))
      << ReadFileBytes("python.err");
  // This has to wait until Python has closed the table, since it reads and rewrites the whole
  // file.
  SetHeaderDate(path, 2024, 12, 31);
}

// Names and memos are pasted between single quotes in the script, so Python interprets quotes and
// backslashes in them. A non-empty `then` must end with a line feed, because t.close() follows it
// directly.
void WritePythonNotes(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& records,
                      const std::string& then) {
  std::string script = "import dbf\nt = dbf.Table('" + path +
                       "', 'name C(10); notes M', codepage='cp437')\nt.open(dbf.READ_WRITE)\n";
  for (const auto& [name, memo] : records) script += "t.append(('" + name + "', '" + memo + "'))\n";
  ASSERT_TRUE(RunPython(script + then + "t.close()\n")) << ReadFileBytes("python.err");
}

// Gives 1 + 10 + 5 + 8 + 1 + 7 = 32 bytes. Each text must fit its width, since the padding is an
// unsigned difference. Numbers are set to the right ("12" becomes three blanks and 12), names and
// dates to the left.
std::string EngineRecord(char flag, const std::string& name, const std::string& qty,
                         const std::string& born, char ok, const std::string& price) {
  auto left = [](const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
  };
  auto right = [](const std::string& text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
  };
  return std::string(1, flag) + left(name, 10) + right(qty, 5) + left(born, 8) +
         std::string(1, ok) + right(price, 7);
}

std::vector<std::string> EngineRecords() {
  return {EngineRecord(' ', "Alpha", "12", "20241231", 'T', "3.25"),
          EngineRecord(' ', "Beta", "-3", "19990102", 'F', "-0.50"),
          EngineRecord('*', "Gamma", "0", "", '?', "1234.00")};
}

void WriteEngineTable(const std::string& path, const std::vector<std::string>& records) {
  DbfFile work;
  const FieldInfo fields[] = {{"NAME", 'C', 10, 0, 0},
                              {"QTY", 'N', 5, 0, 0},
                              {"BORN", 'D', 8, 0, 0},
                              {"OK", 'L', 1, 0, 0},
                              {"PRICE", 'N', 7, 2, 0}};
  CreateDbf(work, path, fields);
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  Use(path + " EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  DbfFile& file = CurrentWorkArea()->file;
  for (const std::string& record : records) {
    // The copy below takes exactly recordLength bytes, so a record of another size is stopped
    // here.
    ASSERT_EQ(record.size(), file.recordLength);
    record.copy(file.recordBuffer, file.recordLength);
    AppendDbfRecord(file);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
  }
  // The area is open exclusively; it must be closed before the date is patched and before the tool
  // can open the table.
  CloseArea();
  SetHeaderDate(path, 2024, 12, 31);
}

}  // namespace vorel::test
