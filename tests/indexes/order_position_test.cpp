// OrderPosition: where the current record stands in the order, for a scroll bar. In an index
// order it is estimated from the tag's tree: 0 at the first key, 1 at the last, growing with
// every step and near the key's rank; in natural order the record number over the count.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

constexpr int Records = 10000;

class OrderPositionTest : public IndexTest {
 protected:
  // Keys in an order unrelated to the record numbers (a multiplicative scramble), so that the
  // record number says nothing about the key's rank.
  void SetUp() override {
    IndexTest::SetUp();
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= Records; ++i) {
      const int key = static_cast<int>((static_cast<int64_t>(i) * 7919) % 10007);
      std::string text = std::to_string(key);
      rows.push_back({std::string(6 - text.size(), '0') + text});
    }
    MakeTable("keys.dbf", {{"KEY", 'C', 6}}, rows);
    Use("keys.dbf EXCLUSIVE");
    ASSERT_TRUE(MakeIndex({{"KEY", "KEY", "", false, false}, {"DKEY", "KEY", "", true, false}}, ""))
        << LastErrorMsg;
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  }
};

TEST_F(OrderPositionTest, FollowsTheKeysRankInBothDirectionsOfEveryOrder) {
  for (const int order : {1, 2}) {
    Set_Order_To(order);
    GoTop();
    EXPECT_EQ(OrderPosition(), 0.0) << order;
    double previous = -1, worst = 0;
    int rank = 0, distinct = 0;
    for (; !dEOF(); SKIP(1), ++rank) {
      const double position = OrderPosition();
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
      ASSERT_GE(position, previous) << "order " << order << " rank " << rank;
      distinct += position > previous ? 1 : 0;
      worst = std::max(worst, std::abs(position - static_cast<double>(rank) / (Records - 1)));
      previous = position;
    }
    EXPECT_EQ(rank, Records);
    EXPECT_EQ(distinct, Records);  // every step moves the thumb's position
    EXPECT_EQ(previous, 1.0) << order;
    // A built tree's nodes are full but its right edge: the estimate weighs the edge by its fill.
    EXPECT_LT(worst, 0.01) << order;
    // Backwards, and after a seek (a fresh descent), it says the same.
    GoBottom();
    EXPECT_EQ(OrderPosition(), 1.0);
    for (previous = 2; !dBOF(); SKIP(-1)) {
      const double position = OrderPosition();
      ASSERT_LE(position, previous);
      previous = position;
    }
    SoftSeek = true;  // the key nearest the middle of the key range
    Find("005003");
    SoftSeek = false;
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_NEAR(OrderPosition(), 0.5, 0.01);
  }
}

std::string Key() {
  return FieldText(1, RecNo());
}

// GoOrderPosition, the reverse: to about that share of the keys, where OrderPosition then says
// about the same; hidden records give way to the next visible one, else the last visible one.
TEST_F(OrderPositionTest, GoOrderPositionGoesToAboutThatShareOfTheKeys) {
  for (const int order : {1, 2}) {
    Set_Order_To(order);
    for (const double share : {0.0, 0.1, 0.5, 0.77, 1.0}) {
      GoOrderPosition(share);
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
      ASSERT_FALSE(dEOF());
      const double rank = std::stoi(Key()) / 10006.0;
      EXPECT_NEAR(order == 1 ? rank : 1 - rank, share, 0.01) << order << " " << share;
      EXPECT_NEAR(OrderPosition(), share, 0.02) << order << " " << share;
      // The order goes on from there.
      const std::string key = Key();
      SKIP(share == 1.0 ? -1 : 1);
      EXPECT_TRUE(order == 1 ? (share == 1.0) == (Key() < key) : (share == 1.0) == (Key() > key));
    }
  }
  // The last keys hidden: the last visible record stands in for them.
  Set_Order_To(1);
  GoBottom();
  for (int n = 0; n < 50; ++n, SKIP(-1)) DeleteRec();
  SetIgnoreDel(true);
  const int32_t lastVisible = RecNo();
  GoBottom();
  ASSERT_EQ(RecNo(), lastVisible);
  GoOrderPosition(1.0);
  EXPECT_EQ(RecNo(), lastVisible);
  GoOrderPosition(0.9999);
  EXPECT_EQ(RecNo(), lastVisible);
  // In natural order: the record at that share of the record numbers.
  SetIgnoreDel(false);
  Set_Order_To(0);
  GoOrderPosition(0.5);
  EXPECT_EQ(RecNo(), 5001);  // 1 + 0.5 x 9999, rounded
}

// A tree grown by inserts (nodes split, partly full anywhere): an estimate that takes a node's
// children for equal shares, still close.
TEST_F(OrderPositionTest, ATreeGrownByInsertsIsEstimatedAsWell) {
  for (int i = 1; i <= Records; ++i) {
    const std::string key = std::to_string(static_cast<int64_t>(i) * 104729 % 20011);
    SetRecordTexts({std::string(6 - key.size(), '0') + key});
    Append();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
  }
  Set_Order_To(1);
  double worst = 0;
  int rank = 0;
  for (GoTop(); !dEOF(); SKIP(1), ++rank)
    worst = std::max(worst, std::abs(OrderPosition() - rank / (2.0 * Records - 1)));
  ASSERT_EQ(rank, 2 * Records);
  EXPECT_LT(worst, 0.1);
  std::vector<std::string> keys;
  for (GoTop(); !dEOF(); SKIP(1)) keys.push_back(Key());
  for (const double share : {0.1, 0.5, 0.77}) {
    GoOrderPosition(share);
    const double at = std::lower_bound(keys.begin(), keys.end(), Key()) - keys.begin();
    EXPECT_NEAR(at / (keys.size() - 1), share, 0.1) << share;
  }
}

TEST_F(OrderPositionTest, InNaturalOrderIsTheRecordNumberOverTheCount) {
  Set_Order_To(0);
  GO(1);
  EXPECT_EQ(OrderPosition(), 0.0);
  GO(Records / 2 + 1);
  EXPECT_DOUBLE_EQ(OrderPosition(), static_cast<double>(Records / 2) / (Records - 1));
  GO(Records);
  EXPECT_EQ(OrderPosition(), 1.0);
}

}  // namespace
}  // namespace vorel::test
