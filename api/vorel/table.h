#pragma once
// A table file (DBF with its memo file and production index) as an explicit handle.
#include <vorel/record.h>
#include <vorel/result.h>
#include <vorel/value.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// The memo file a new table gets: dBASE III or IV DBT, or FPT.
enum class MemoKind : uint8_t { DBase3, DBase4, FoxPro };

struct OpenOptions {
  // Exclusive use (needed to create tags); shared tables are written under record and append
  // locks, which the writes take and release themselves unless the caller holds them.
  bool exclusive = false;
  bool readOnly = false;
  // The code page of the table's text; 0: the one its language-driver byte names, else the
  // engine's OEM page (437 by default).
  uint16_t codePage = 0;
  MemoKind memo = MemoKind::DBase4;  // create only
  // How long a lock is tried again before the call fails (whole seconds).
  std::chrono::seconds lockWait{0};
};

class Table;

// The records of a table in table order or in the order of a tag, optionally only those that
// satisfy a dBASE condition: for (const Record& r : table.scan("YEAR > 1970").orderBy("TITLE")).
// An error met while iterating (a condition that does not compile, a read that fails) ends the
// iteration and stays in error().
class Scan {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = const Record&;

    iterator() = default;
    const Record& operator*() const;
    const Record* operator->() const { return &**this; }
    iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(const iterator& other) const { return scan_ == other.scan_; }

   private:
    friend class Scan;
    explicit iterator(Scan* scan) : scan_(scan) {}
    Scan* scan_ = nullptr;  // nullptr at the end
  };

  // In the order of a tag of the production index. On a temporary these answer a new Scan, not
  // a reference, so that a range-for over table.scan().orderBy("TAG") keeps it alive.
  Scan& orderBy(std::string_view tag) &;
  Scan orderBy(std::string_view tag) &&;
  // Without the records marked as deleted.
  Scan& withoutDeleted() &;
  Scan withoutDeleted() &&;

  iterator begin();
  iterator end() { return iterator(); }
  // Every record of the scan at once.
  Result<std::vector<Record>> records();
  // The error that ended the last iteration, if one did.
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }

 private:
  friend class Table;
  friend struct detail::TableState;
  explicit Scan(std::shared_ptr<detail::TableState> table) : table_(std::move(table)) {}
  bool Step(bool first);

  std::shared_ptr<detail::TableState> table_;
  std::string condition_;
  std::string tag_;
  bool withoutDeleted_ = false;
  bool seeking_ = false;
  Value key_;
  Record current_;
  std::shared_ptr<void> compiled_;  // the condition and key expressions of one iteration
  bool failed_ = false;
  Error error_;
};

// A record lock of a shared table, released when the guard goes.
class RecordLockGuard {
 public:
  RecordLockGuard(RecordLockGuard&& other) noexcept;
  RecordLockGuard& operator=(RecordLockGuard&& other) noexcept;
  ~RecordLockGuard();
  int32_t record() const { return record_; }
  Result<void> release();

 private:
  friend class Table;
  RecordLockGuard(std::shared_ptr<detail::TableState> table, int32_t record)
      : table_(std::move(table)), record_(record) {}
  std::shared_ptr<detail::TableState> table_;
  int32_t record_ = 0;
};

// The append lock of a shared table, released (the appended records published) when it goes.
class AppendLockGuard {
 public:
  AppendLockGuard(AppendLockGuard&& other) noexcept;
  AppendLockGuard& operator=(AppendLockGuard&& other) noexcept;
  ~AppendLockGuard();
  Result<void> release();

 private:
  friend class Table;
  explicit AppendLockGuard(std::shared_ptr<detail::TableState> table) : table_(std::move(table)) {}
  std::shared_ptr<detail::TableState> table_;
};

// An open table. Move-only; closes in its destructor. Used from the thread that opened it only:
// from any other a call fails with ErrorCode InvalidOperation. No call exits the process or
// throws, whatever the command set's error settings are.
class Table {
 public:
  static Result<Table> open(std::string_view path, const OpenOptions& options = {});
  // Creates the table (and its memo file when a field is M), then opens it with options.
  static Result<Table> create(std::string_view path, const std::vector<FieldDef>& fields,
                              const OpenOptions& options = {});

  Table(Table&& other) noexcept;
  Table& operator=(Table&& other) noexcept;
  ~Table();
  Result<void> close();

  bool isOpen() const;
  std::string path() const;
  uint16_t codePage() const;
  std::vector<FieldDef> fields() const;
  Result<int32_t> count();

  Result<Record> record(int32_t n);
  Scan scan(std::string_view condition = {});
  // The records whose key in tag starts with key (text) or equals it (number, date), in key
  // order.
  Scan find(std::string_view tag, const Value& key);

  // The new record's number. Fields not named are blank.
  Result<int32_t> append(std::span<const FieldValue> values);
  Result<int32_t> append(std::initializer_list<FieldValue> values) {
    return append(std::span<const FieldValue>(values.begin(), values.size()));
  }
  // Changes the fields named; the others keep their stored bytes.
  Result<void> update(int32_t n, std::span<const FieldValue> values);
  Result<void> update(int32_t n, std::initializer_list<FieldValue> values) {
    return update(n, std::span<const FieldValue>(values.begin(), values.size()));
  }
  Result<void> remove(int32_t n);
  Result<void> recall(int32_t n);
  // Makes what was written durable: the header, the end marker and the files flushed.
  Result<void> commit();

  Result<std::vector<TagDef>> tags();
  // Adds the tag to the production index (building it when there is none; a tag of the same
  // name is replaced). Needs exclusive use.
  Result<void> createTag(const TagDef& tag);

  Result<RecordLockGuard> lockRecord(int32_t n);
  Result<AppendLockGuard> lockAppend();

 private:
  explicit Table(std::shared_ptr<detail::TableState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TableState> state_;
};

}  // namespace vorel
