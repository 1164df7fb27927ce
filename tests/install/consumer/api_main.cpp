// Creates a table through the C++ table API, finds a record by a tag and reports a missing table
// as an error value, using only the installed library.
#include <vorel/vorel.h>

#include <cstdio>
#include <string>

int main() {
  vorel::OpenOptions exclusive;
  exclusive.exclusive = true;
  auto created = vorel::Table::create("api.dbf", {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}}, exclusive);
  if (!created) {
    std::fprintf(stderr, "api consumer: %s\n", created.error().message.c_str());
    return 1;
  }
  vorel::Table table = std::move(created).value();
  if (!table.append({{"TITLE", "Metropolis"}, {"YEAR", 1927}}) ||
      !table.append({{"TITLE", "Alien"}, {"YEAR", 1979}}) ||
      !table.createTag({"TITLE", "UPPER(TITLE)"})) {
    std::fputs("api consumer: writing failed\n", stderr);
    return 1;
  }
  int found = 0;
  for (const vorel::Record& record : table.find("TITLE", "ALIEN"))
    found += record.get<int64_t>("YEAR").value_or(0) == 1979;
  const auto missing = vorel::Table::open("missing.dbf");
  if (found != 1 || missing.ok() || missing.error().name != "FileNotFound") {
    std::fputs("api consumer: unexpected results\n", stderr);
    return 1;
  }
  std::puts("api consumer ok");
  return 0;
}
