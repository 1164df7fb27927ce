// Randomised appends, replacements (key changes), deletions and recalls on six tags of every key
// type and flavour, checked after every step against an ordered model of what each tag must
// hold; at the end other programs read the same keys and a fresh build gives the same order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "expressions/vrndxlow.h"
#include "runtime/byte_coding.h"
#include "runtime/timedate.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

// The field texts of one record before they are filled to the field length; flag stands for T or
// F. num and date must be convertible, since KeyOf and Qualifies parse them.
struct Row {
  std::string c1, c8, c100, num, date;
  bool flag = false;
};

struct TagModel {
  std::string name, key, forText;
  bool descending = false, unique = false;
  char type = 'C';
};

// The position in this list serves as index into the checker's tags and uniqueKeys_, and is one
// less than the order number: C8 at 1 is order 2. A new tag needs its own branch in KeyOf, and
// another FOR text a change in Qualifies.
const std::vector<TagModel>& Tags() {
  static const std::vector<TagModel> tags = {
      {"C1", "C1", "", false, false, 'C'},
      {"C8", "C8", "", true, false, 'C'},
      {"C100", "C100", "", false, true, 'C'},
      {"NUM", "NUM", "NUM > 0", false, false, 'N'},
      {"DAT", "DAT", "", true, false, 'D'},
      {"FLAGC1", "IIF(FLAG, \"T\", \"F\") + C1", "", false, false, 'C'},
  };
  return tags;
}

std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Derives the key bytes from the row by tag name, without evaluating the tag's expression text, so
// the engine's evaluation is checked against something separate. A name without a branch falls
// through to the date case.
std::string KeyOf(const TagModel& tag, const Row& row) {
  if (tag.name == "C1") return Pad(row.c1, 1);
  if (tag.name == "C8") return Pad(row.c8, 8);
  if (tag.name == "C100") return Pad(row.c100, 100);
  if (tag.name == "FLAGC1") return std::string(row.flag ? "T" : "F") + Pad(row.c1, 1);
  if (tag.name == "NUM") {
    BcdKey key{};
    NumberToBcdKey(key, 2, std::stod(row.num));
    return std::string(key.begin(), key.end());
  }
  std::string bytes(8, '\0');
  PutDoubleLE(reinterpret_cast<uint8_t*>(bytes.data()), DbfToDayNumber(row.date));
  return bytes;
}

// NUM > 0 is the only FOR text in Tags(), so a nonempty text is taken to mean just that; 0.00 does
// not qualify.
bool Qualifies(const TagModel& tag, const Row& row) {
  return tag.forText.empty() || std::stod(row.num) > 0;
}

// Keys of one tag have equal length, so a.size() bytes cover both texts. Dates are decoded first,
// because the bytes of a little-endian double do not sort by value. Descending flips the sign but
// leaves equal keys at 0.
int CompareKeys(const TagModel& tag, const std::string& a, const std::string& b) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a.data());
  const auto* pb = reinterpret_cast<const uint8_t*>(b.data());
  int c = 0;
  if (tag.type == 'N')
    c = CompareBcdKeys(pa, pb);
  else if (tag.type == 'D')
    c = CompareDoubles(GetDoubleLE(pa), GetDoubleLE(pb));
  else
    c = std::memcmp(pa, pb, a.size());
  return tag.descending ? -c : c;
}

// Keeps what the table should hold, with rows_[i] as record i + 1. Ordinary tags follow from the
// current rows alone, but a unique tag depends on which record brought a key first, so its entries
// are carried along in uniqueKeys_ by Append and Replace. Deleting and recalling have no
// counterpart, because a deleted record is expected to keep its keys.
class Model {
 public:
  explicit Model(uint32_t seed) : random_(seed) {}

  Row RandomRow() {
    static const char* const words[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};
    static const char* const dates[] = {"19991231", "20000101", "20240229", "19950615", "20301111"};
    Row row;
    row.c1 = std::string(1, "ABC"[Pick(3)]);
    row.c8 = words[Pick(5)];
    // At most 4 + 2 + 89 = 95 characters, so the text fits the 100 of the field uncut.
    row.c100 = "NAME" + std::to_string(Pick(60)) + std::string(Pick(90), 'x');
    // Steps of 50 from -500 to 500, that is -5.00 to 5.00; 10 of the 21 values pass NUM > 0.
    const int cents = static_cast<int>(Pick(21)) * 50 - 500;
    row.num = FormatNumber(cents);
    row.date = dates[Pick(5)];
    row.flag = Pick(2) == 1;
    return row;
  }
  // n must be at least 1, since for 0 the upper limit would wrap around to the greatest uint32_t.
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  // The texts follow the field order of the table made in SetUp, because SetRecordTexts assigns
  // them by position.
  std::vector<std::string> Texts(const Row& row) const {
    return {row.c1, row.c8, row.c100, row.num, row.date, row.flag ? "T" : "F"};
  }

  void Append(const Row& row) {
    rows_.push_back(row);
    const int32_t record = static_cast<int32_t>(rows_.size());
    for (size_t t = 0; t < Tags().size(); ++t) AddToUnique(t, row, record);
  }
  void Replace(int32_t record, const Row& row) {
    const Row old = rows_[record - 1];
    rows_[record - 1] = row;
    for (size_t t = 0; t < Tags().size(); ++t) {
      const TagModel& tag = Tags()[t];
      if (!tag.unique) continue;
      const bool changed = KeyOf(tag, old) != KeyOf(tag, row);
      auto it = uniqueKeys_[t].find(KeyOf(tag, old));
      // Only the record that holds the key gives it up. Say records 3 and 9 share a key held by 3:
      // changing 9 leaves the entry, while changing 3 removes it and 9 does not step in. The key
      // is then missing until an Append or a key-changing Replace brings it again.
      if (changed && it != uniqueKeys_[t].end() && it->second == record) uniqueKeys_[t].erase(it);
      if (changed) AddToUnique(t, row, record);
    }
  }

  // What the tag must hold, in its order.
  std::vector<CheckedEntry> Expected(size_t t) const {
    const TagModel& tag = Tags()[t];
    std::vector<CheckedEntry> out;
    if (tag.unique) {
      for (const auto& [key, record] : uniqueKeys_[t]) out.push_back({key, record});
    } else {
      for (size_t i = 0; i < rows_.size(); ++i)
        if (Qualifies(tag, rows_[i])) out.push_back({KeyOf(tag, rows_[i]), int32_t(i + 1)});
    }
    // The map sorts by raw bytes, so unique tags need this sort too. Equal keys go by ascending
    // record number, in descending tags as well, because CompareKeys returns 0 for them.
    std::sort(out.begin(), out.end(), [&](const CheckedEntry& a, const CheckedEntry& b) {
      const int c = CompareKeys(tag, a.key, b.key);
      return c != 0 ? c < 0 : a.record < b.record;
    });
    return out;
  }
  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }

 private:
  static std::string FormatNumber(int cents) {
    std::string s = std::to_string(std::abs(cents) / 100) + "." +
                    std::string(std::abs(cents) % 100 < 10 ? "0" : "") +
                    std::to_string(std::abs(cents) % 100);
    // The sign comes from cents itself, as -50 / 100 is 0 and would lose it: -50 gives -0.50. The
    // fill below relies on the text being no longer than 8 characters.
    if (cents < 0) s = "-" + s;
    return std::string(8 - s.size(), ' ') + s;
  }
  void AddToUnique(size_t t, const Row& row, int32_t record) {
    const TagModel& tag = Tags()[t];
    // emplace leaves an existing entry alone, so the record that brought the key first keeps it.
    if (tag.unique && Qualifies(tag, row)) uniqueKeys_[t].emplace(KeyOf(tag, row), record);
  }

  std::mt19937 random_;
  std::vector<Row> rows_;
  std::map<std::string, int32_t> uniqueKeys_[8];
};

class ModelTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    CreateTable("model.dbf", {{"C1", 'C', 1},
                              {"C8", 'C', 8},
                              {"C100", 'C', 100},
                              {"NUM", 'N', 8, 2},
                              {"DAT", 'D', 8},
                              {"FLAG", 'L', 1}});
    mdx_ = dir_.File("model.mdx");
  }

  std::vector<TagDefinition> Definitions() const {
    std::vector<TagDefinition> defs;
    for (const TagModel& t : Tags())
      defs.push_back({t.name, t.key, t.forText, t.descending, t.unique});
    return defs;
  }

  // Compares every tag of the file with the model; false after the first difference.
  bool Matches(const Model& model, int step) {
    const IndexCheck check = CheckIndexFile(ResolvedName(mdx_));
    EXPECT_TRUE(check.ok) << "step " << step << ": "
                          << (check.problems.empty() ? "" : check.problems.front());
    // The loop below uses t for both lists, so their sizes must agree before it starts.
    if (!check.ok || check.tags.size() != Tags().size()) return false;
    for (size_t t = 0; t < Tags().size(); ++t) {
      const std::vector<CheckedEntry> expected = model.Expected(t);
      const std::vector<CheckedEntry>& got = check.tags[t].entries;
      bool same = expected.size() == got.size();
      size_t at = 0;
      for (; same && at < got.size(); ++at)
        same = expected[at].key == got[at].key && expected[at].record == got[at].record;
      EXPECT_TRUE(same) << "step " << step << ", tag " << Tags()[t].name << ": " << got.size()
                        << " entries, " << expected.size() << " expected; entry " << at - 1
                        << (same || at > got.size()
                                ? std::string()
                                : ": " + Hex(got[at - 1].key) + "/" +
                                      std::to_string(got[at - 1].record) + " against " +
                                      Hex(expected[at - 1].key) + "/" +
                                      std::to_string(expected[at - 1].record));
      if (!same) return false;
    }
    return true;
  }

  void Run(uint32_t seed, int steps, int checkEvery) {
    Model model(seed);
    Use("model.dbf EXCLUSIVE");
    ASSERT_TRUE(MakeIndex(Definitions(), "")) << LastErrorMsg;
    // Read/write, deny write: the checker reads the file while the table is in use.
    FileMode = 0x22;
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
    for (int step = 1; step <= steps; ++step) {
      // With fewer than 5 records the step appends, so later steps have something to pick.
      // Otherwise 0 to 7 append, 8 to 14 replace, 15 to 17 delete, and 18 and 19 recall.
      const uint32_t what = model.Count() < 5 ? 0 : model.Pick(20);
      if (what < 8) {
        const Row row = model.RandomRow();
        SetRecordTexts(model.Texts(row));
        Append();
        model.Append(row);
      } else {
        const int32_t record = static_cast<int32_t>(model.Pick(model.Count()) + 1);
        const int order = CurrentOrder();
        GO(record);
        // A record outside the controlling FOR tag is reached in record order.
        if (RecNo() != record) {
          Set_Order_To(0);
          GO(record);
        }
        ASSERT_EQ(LastError, 0) << "step " << step << ": " << LastErrorMsg;
        ASSERT_EQ(RecNo(), record);
        // The destructor puts the order back at the end of the block, also when a later ASSERT in
        // it returns early.
        struct RestoreOrder {
          int order;
          ~RestoreOrder() { Set_Order_To(order); }
        } restoreOrder{order};
        if (what < 15) {
          const Row row = model.RandomRow();
          SetRecordTexts(model.Texts(row));
          Replace();
          model.Replace(record, row);
        } else if (what < 18) {
          DeleteRec();
        } else {
          RecallRec();
        }
      }
      ASSERT_EQ(LastError, 0) << "step " << step << ": " << LastErrorMsg;
      // Any order but the unique tag's, where a record may have no key of its own.
      if (model.Pick(50) == 0) Set_Order_To(static_cast<int>("012456"[model.Pick(6)] - '0'));
      // Matches has already recorded the failure, so the run ends here instead of reporting the
      // same difference at each further step.
      if (step % checkEvery == 0 && !Matches(model, step)) return;
    }
    ASSERT_TRUE(Matches(model, steps));
    // The controlling order walks the model's order of a non-unique tag.
    Set_Order_To(2);
    std::vector<int32_t> expectedWalk;
    for (const CheckedEntry& e : model.Expected(1)) expectedWalk.push_back(e.record);
    EXPECT_EQ(WalkOrder(), expectedWalk);
    CloseAll();
    const IndexCheck maintained = CheckIndexFile(ResolvedName(mdx_));
    EXPECT_EQ(PerlTagListing(dir_.File("model.dbf"), mdx_), CheckerTagListing(maintained));

    // A build over the same table orders every non-unique tag the same way.
    Use("model.dbf EXCLUSIVE");
    // The build goes to a second file, so the maintained index is not overwritten.
    ASSERT_TRUE(MakeIndex(Definitions(), "rebuilt")) << LastErrorMsg;
    CloseAll();
    const IndexCheck built = CheckIndexFile(ResolvedName(dir_.File("rebuilt.mdx")));
    ASSERT_TRUE(built.ok);
    for (size_t t = 0; t < Tags().size(); ++t) {
      // A fresh build keeps the lowest record of each key, while the maintained tag may hold
      // another record or none, so the two can rightly differ.
      if (Tags()[t].unique) continue;
      const auto& a = maintained.tags[t].entries;
      const auto& b = built.tags[t].entries;
      ASSERT_EQ(a.size(), b.size()) << Tags()[t].name;
      for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i].key == b[i].key && a[i].record == b[i].record)
            << Tags()[t].name << " " << i;
    }
  }

  std::string mdx_;
};

TEST_F(ModelTest, RandomStepsKeepEveryTagEqualToTheModel) {
  // The fixed seed gives the same steps on each run with the same standard library, so a reported
  // step can be reached again.
  Run(20261222, 1500, 1);
}

// The long run: 100,000 steps, the whole file compared every 500 steps. Runs when
// VOREL_LONG_TESTS is set (scripts/bench sets it).
TEST_F(ModelTest, LongRandomRun) {
  if (!std::getenv("VOREL_LONG_TESTS")) GTEST_SKIP() << "set VOREL_LONG_TESTS to run";
  Run(7, 100000, 500);
}

}  // namespace
}  // namespace vorel::test
