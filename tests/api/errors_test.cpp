// Errors are values whatever the command set's error settings say, and the settings survive.
#include <thread>

#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tests/api/api_fixture.h"

namespace vorel::test {
namespace {

using ErrorsTest = ApiTest;

TEST_F(ErrorsTest, NoCallEndsTheProcessOrThrows) {
  // The default settings end the process on an error; an error procedure or exceptions are the
  // command set's other choices. None of them reaches a caller of the API.
  bool procedureCalled = false;
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    SetHandleErrorsAtOnce(true);
    SetRaiseOnError(mode == 1);
    ErrorProc = nullptr;
    if (mode == 2) ErrorProc = [&] { procedureCalled = true; };
    const Result<Table> missing = Table::open("missing.dbf");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, 2);
    EXPECT_EQ(missing.error().name, "FileNotFound");
    EXPECT_NE(missing.error().message.find("missing.dbf"), std::string::npos)
        << missing.error().message;
    EXPECT_TRUE(HandleErrorsAtOnce);
    EXPECT_EQ(RaiseOnError, mode == 1);
    EXPECT_EQ(static_cast<bool>(ErrorProc), mode == 2);
  }
  EXPECT_FALSE(procedureCalled);
  SetRaiseOnError(false);
  SetHandleErrorsAtOnce(false);
}

TEST_F(ErrorsTest, ADamagedFileIsAnError) {
  WriteFileBytes("damaged.dbf", std::string(40, '\x03'));
  const Result<Table> damaged = Table::open("damaged.dbf");
  ASSERT_FALSE(damaged.ok());
  EXPECT_NE(damaged.error().code, 0);
  EXPECT_FALSE(damaged.error().name.empty());
}

TEST_F(ErrorsTest, ATableIsUsedOnlyFromTheThreadThatOpenedIt) {
  Table table = MovieTable();
  Result<Record> fromOther = Error{};
  Result<void> closeFromOther;
  std::thread other([&] {
    fromOther = table.record(1);
    closeFromOther = table.close();
  });
  other.join();
  ASSERT_FALSE(fromOther.ok());
  EXPECT_EQ(fromOther.error().name, "InvalidOperation");
  EXPECT_EQ(closeFromOther.error().name, "InvalidOperation");
  EXPECT_TRUE(table.isOpen());
  EXPECT_TRUE(table.record(1).ok());
}

TEST_F(ErrorsTest, AWorkAreaClosedByTheCommandSetIsAnErrorNotACrash) {
  Table table = MovieTable();
  CloseAll();  // the command set closes every work area, the table's too
  const Result<Record> record = table.record(1);
  ASSERT_FALSE(record.ok());
  EXPECT_EQ(record.error().name, "NoDatabaseInUse");
  EXPECT_TRUE(table.close().ok());
  EXPECT_FALSE(table.isOpen());
}

}  // namespace
}  // namespace vorel::test
