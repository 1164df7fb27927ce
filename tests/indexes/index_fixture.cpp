/*
 * Fills tables, walks the controlling order, lists an index file's tags in two independent ways
 * and loads field texts for the next write. The walks and SetRecordTexts work on the engine's
 * current work area, so a table must be open first, and the walks also depend on LastError being
 * 0. The two listings use the same line format, so a test can compare them directly: one comes
 * from a Perl process reading the files, the other from the result of the checker.
 */
#include "tests/indexes/index_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tables/plugin.h"
#include "tests/support/run_command.h"

namespace vorel::test {

void IndexTest::MakeTable(const std::string& name, const std::vector<FieldSpec>& fields,
                          const std::vector<std::vector<std::string>>& records) {
  CreateTable(name, fields);
  if (!records.empty()) AppendRaw(name, records);
}

std::vector<int32_t> WalkOrder() {
  std::vector<int32_t> order;
  GoTop();
  // An error ends the walk, so the list may be partial; it is empty for an empty order or when
  // LastError was already set.
  while (!dEOF() && LastError == 0) {
    order.push_back(RecNo());
    SKIP(1);
  }
  return order;
}

std::vector<int32_t> WalkOrderBackwards() {
  std::vector<int32_t> order;
  GoBottom();
  // Both flags are tested because an order without keys sets both, and there is no record to list
  // then.
  while (!dBOF() && !dEOF() && LastError == 0) {
    order.push_back(RecNo());
    SKIP(-1);
  }
  return order;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string ResolvedName(const std::string& path) {
  const std::filesystem::path p(path);
  std::error_code error;
  // With the error code passed in, a directory that cannot be read yields no entries instead of an
  // exception, and the path comes back unchanged.
  for (const auto& entry : std::filesystem::directory_iterator(p.parent_path(), error)) {
    std::string a = entry.path().filename().string(), b = p.filename().string();
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
          return std::tolower(x) == std::tolower(y);
        }))
      return entry.path().string();
  }
  return path;
}

std::vector<std::string> PerlTagListing(const std::string& dbfName, const std::string& mdxName) {
  const std::string dbf = ResolvedName(dbfName), mdx = ResolvedName(mdxName);
  const std::string script =
      "use XBase; use XBase::Index;"
      "my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;"
      "my $i = XBase::Index->new($ARGV[1], dbf => $t) or die XBase::Index->errstr;"
      "my @tags = $i->tags; print 'TAGS:', join(',', @tags), \"\\n\";"
      "for my $tag (@tags) {"
      "  my $x = XBase::Index->new($ARGV[1], dbf => $t, tag => $tag) or die;"
      "  $x->prepare_select;"
      "  while (my ($k, $v) = $x->fetch) { print $tag, ':', unpack('H*', $k), ':', $v, \"\\n\"; }"
      "}";
  // The quoted PERL marker keeps the shell from expanding the script's dollar signs. Error output
  // joins the lines, so a failing script shows up as a difference in the comparison.
  const std::string command =
      "perl -e \"$(cat <<'PERL'\n" + script + "\nPERL\n)\" '" + dbf + "' '" + mdx + "' 2>&1";
  std::vector<std::string> lines;
  const std::string output = RunCommand(command);
  for (size_t start = 0; start < output.size();) {
    // Without a final newline find returns npos, and min turns that into the end of the output, so
    // the last line is kept.
    const size_t end = std::min(output.find('\n', start), output.size());
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> CheckerTagListing(const IndexCheck& check) {
  std::vector<std::string> names;
  for (const CheckedTag& tag : check.tags) names.push_back(tag.name);
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ",") + n;
  std::vector<std::string> lines{"TAGS:" + all};
  for (const std::string& n : names)
    for (const CheckedTag& tag : check.tags)
      if (tag.name == n)
        for (const CheckedEntry& e : tag.entries)
          lines.push_back(tag.name + ":" + Hex(e.key) + ":" + std::to_string(e.record));
  return lines;
}

void SetRecordTexts(const std::vector<std::string>& values) {
  WorkArea& wa = *CurrentWorkArea();
  DbfFile& f = wa.file;
  // Values go to fields by position. Surplus values are ignored, fields without a value keep their
  // bytes, short texts are filled with spaces and long ones cut to the field length.
  for (size_t i = 0; i < values.size() && i < f.fields.size(); ++i) {
    const FieldInfo& field = f.fields[i];
    std::memset(f.recordBuffer + field.offset, ' ', field.length);
    std::memcpy(f.recordBuffer + field.offset, values[i].data(),
                std::min<size_t>(values[i].size(), field.length));
  }
  RawToTyped();
}

}  // namespace vorel::test
