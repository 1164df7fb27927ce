// Threads: each with tables of its own, and several sharing one file through the locks as
// programs do (each thread's engine state is its own; its opens conflict as another program's).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "indexes/vrndx.h"
#include "tests/api/api_fixture.h"

namespace vorel::test {
namespace {

using ThreadsTest = ApiTest;

constexpr int OwnThreads = 4, SharingThreads = 4, RecordsPerThread = 40;

// Of one length, so that no name starts another (find gives the keys that start so).
std::string Name(const char* prefix, int thread, int k) {
  return prefix + std::to_string(thread) + "-" + (k < 10 ? "0" : "") + std::to_string(k);
}

// Repeats a write while another thread holds the lock it needs.
template <class Write>
auto Retried(Write&& write) {
  for (;;) {
    auto result = write();
    if (result.ok() || result.error().name != "LockViolation") return result;
    std::this_thread::yield();
  }
}

// A table of the thread's own: created, written, indexed, searched.
std::string OwnTable(int thread) {
  const std::string path = "own" + std::to_string(thread) + ".dbf";
  OpenOptions exclusive;
  exclusive.exclusive = true;
  Result<Table> created = Table::create(path, {{"NAME", 'C', 12}, {"N", 'N', 6}}, exclusive);
  if (!created) return created.error().message;
  Table table = std::move(created).value();
  for (int k = 0; k < RecordsPerThread; ++k)
    if (!table.append({{"NAME", Name("own", thread, k)}, {"N", k}})) return "append";
  if (!table.createTag({"NAME", "NAME"})) return "createTag";
  int found = 0;
  for (int k = 0; k < RecordsPerThread; ++k)
    for (const Record& r : table.find("NAME", Name("own", thread, k)))
      found += r.get<int64_t>("N").value_or(-1) == k;
  int even = 0;
  for (const Record& r : table.scan("N < 20")) even += r.number() > 0;
  if (found != RecordsPerThread || even != RecordsPerThread / 2)
    return "found " + std::to_string(found);
  return "";
}

// The shared table: appends, key replaces and finds under the locks, beside the other threads.
std::string SharedTable(int thread) {
  Result<Table> opened = Table::open("shared.dbf");
  if (!opened) return opened.error().message;
  Table table = std::move(opened).value();
  std::vector<int32_t> mine;
  for (int k = 0; k < RecordsPerThread; ++k) {
    Result<int32_t> added = Retried([&] {
      return table.append({{"NAME", Name("T", thread, k)}, {"OWNER", thread}});
    });
    if (!added) return "append: " + added.error().message;
    mine.push_back(*added);
  }
  for (int k = 0; k < RecordsPerThread; k += 2) {
    Result<void> replaced = Retried([&] {
      return table.update(mine[static_cast<size_t>(k)], {{"NAME", Name("U", thread, k)}});
    });
    if (!replaced) return "update: " + replaced.error().message;
  }
  for (int k = 0; k < RecordsPerThread; ++k) {
    const std::string name = Name(k % 2 == 0 ? "U" : "T", thread, k);
    std::vector<int32_t> numbers;
    for (const Record& r : table.find("NAME", name)) numbers.push_back(r.number());
    if (numbers != std::vector<int32_t>{mine[static_cast<size_t>(k)]}) return "find " + name;
  }
  return "";
}

TEST_F(ThreadsTest, ThreadsUseTheirOwnTablesAndShareOneThroughTheLocks) {
  {
    OpenOptions exclusive;
    exclusive.exclusive = true;
    Table shared =
        Table::create("shared.dbf", {{"NAME", 'C', 12}, {"OWNER", 'N', 2}}, exclusive).value();
    ASSERT_TRUE(shared.createTag({"NAME", "NAME"}).ok());
  }
  std::vector<std::string> failures(OwnThreads + SharingThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < OwnThreads; ++i)
    threads.emplace_back([&failures, i] { failures[static_cast<size_t>(i)] = OwnTable(i); });
  for (int i = 0; i < SharingThreads; ++i)
    threads.emplace_back(
        [&failures, i] { failures[static_cast<size_t>(OwnThreads + i)] = SharedTable(i); });
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], "") << "thread " << i;

  Table shared = Table::open("shared.dbf").value();
  EXPECT_EQ(shared.count().value(), SharingThreads * RecordsPerThread);
  int perOwner[SharingThreads] = {};
  for (const Record& r : shared.scan().orderBy("NAME")) ++perOwner[r.get<int64_t>("OWNER").value()];
  for (int count : perOwner) EXPECT_EQ(count, RecordsPerThread);
  // The index the threads maintained together is one sound B-tree holding every record's key.
  const IndexCheck check = CheckIndexFile("shared.mdx");
  EXPECT_TRUE(check.ok);
  for (const std::string& problem : check.problems) ADD_FAILURE() << problem;
  ASSERT_EQ(check.tags.size(), 1u);
  EXPECT_EQ(check.tags[0].entries.size(), static_cast<size_t>(SharingThreads * RecordsPerThread));
}

}  // namespace
}  // namespace vorel::test
