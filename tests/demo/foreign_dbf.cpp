/*
 * Builds short Python scripts as text, runs them with the system interpreter and, for reading,
 * turns the printed lines back into C++ structures. The reading script prints tab-separated lines
 * marked F for a field and R for a record, and the parser depends on that exact shape. The script
 * is written to the current directory under a fixed name, so that directory must be writable,
 * relative table paths resolve against it, and two runs must not share it at once.
 */
#include "tests/demo/foreign_dbf.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace vorel::test {
namespace {

// Runs a script with Debian's interpreter (another python3 on PATH may not see Debian's
// modules); answers its output and whether it exited with status 0.
bool RunPython(const std::string& script, std::string& output) {
  const std::string scriptPath = "foreign_dbf_check.py";
  WriteFileBytes(scriptPath, script);
  // Standard error is merged into the pipe, so a Python traceback ends up in output for the
  // failure message.
  FILE* pipe = ::popen(("/usr/bin/python3 " + scriptPath + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  std::array<char, 4096> chunk{};
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    output.append(chunk.data(), got);
  // Waits for the interpreter to end and yields a wait status, not an exit code, hence the macros
  // below. Death by a signal counts as failure.
  const int status = ::pclose(pipe);
  std::remove(scriptPath.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Python's text for a C++ string of plain characters.
std::string PythonString(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A title such as It's becomes 'It\'s', so a quote or backslash cannot end or alter the Python
    // literal.
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, '\t')) parts.push_back(part);
  // getline gives no last part after a closing tab. A record with a blank premiere, such as R,
  // Alien, 1979 and a tab, would yield three parts and be skipped; this adds the empty fourth.
  if (!line.empty() && line.back() == '\t') parts.emplace_back();
  return parts;
}

}  // namespace

ForeignTable ReadWithDbfread(const std::string& path) {
  const std::string script =
      "import dbfread\n"
      "t = dbfread.DBF(" +
      PythonString(path) +
      ", encoding='cp437', char_decode_errors='strict')\n"
      "for f in t.fields:\n"
      "    print('F', f.name, f.type, f.length, f.decimal_count, sep='\\t')\n"
      "for r in t:\n"
      "    v = list(r.values())\n"
      "    print('R', v[0], v[1], v[2].isoformat() if v[2] else '', sep='\\t')\n";
  ForeignTable table;
  table.ok = RunPython(script, table.output);
  std::istringstream lines(table.output);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> parts = SplitTabs(line);
    // Lines that fit neither shape, such as a traceback, are passed over here and remain only in
    // output.
    if (parts.size() == 5 && parts[0] == "F")
      table.fields.push_back({parts[1], parts[2], std::stoi(parts[3]), std::stoi(parts[4])});
    else if (parts.size() == 4 && parts[0] == "R")
      table.records.push_back({parts[1], parts[2], parts[3]});
  }
  return table;
}

bool WriteWithPythonDbf(const std::string& path, const std::vector<ForeignRecord>& rows,
                        std::string& output, const std::string& layout) {
  std::string script =
      "import dbf, datetime\n"
      "t = dbf.Table(" +
      PythonString(path) + ", " + PythonString(layout) +
      ", dbf_type='db3', codepage='cp437')\n"
      "t.open(dbf.READ_WRITE)\n";
  // The year goes in unquoted, as a Python number, so it must be a valid Python expression.
  for (const ForeignRecord& row : rows)
    script += "t.append((" + PythonString(row.title) + ", " + row.year +
              ", datetime.date.fromisoformat(" + PythonString(row.premiere) + ")))\n";
  script += "t.close()\n";
  return RunPython(script, output);
}

}  // namespace vorel::test
