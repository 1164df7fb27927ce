#pragma once
// A table of movies held in memory and a buffer-based dataset over it, overriding the framework's
// record hooks as a table dataset does: title (string of 20) and year (integer). The first
// `generated` rows are computed from their number and never stored, so a table of a million rows
// costs nothing; the dataset counts every record fetch, which shows how much a grid reads.
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/db/dataset.h"

namespace vorel::test {

struct MovieTable {
  struct Row {
    int32_t id = 0;
    std::string title;
    int32_t year = 0;
  };

  int generated = 0;      // rows 0 .. generated-1: "Movie <n>", year 1900 + n % 100, id n + 1
  std::vector<Row> rows;  // the rows after the generated ones
  int32_t nextId = 1;

  int Count() const { return generated + static_cast<int>(rows.size()); }
  Row Get(int index) const;
  void Put(int index, const Row& row);
  void Append(Row row);
  void Erase(int index);
  int IndexOfId(int32_t id) const;
};

class TMovieDataSet : public vcl::TDataSet {
 public:
  TMovieDataSet(vcl::TComponent* owner, MovieTable& table);
  ~TMovieDataSet() override;

  int fetches = 0;  // GetRecord calls

  bool GetFieldData(vcl::TField* field, void* buffer) override;
  void SetFieldData(vcl::TField* field, const void* buffer) override;
  void SetRecNo(int recNo) override;

 protected:
  char* AllocRecordBuffer() override;
  void FreeRecordBuffer(char*& buffer) override;
  vcl::TGetResult GetRecord(char* buffer, vcl::TGetMode mode, bool doCheck) override;
  uint16_t GetRecordSize() override;
  void GetBookmarkData(char* buffer, char* data) override;
  void SetBookmarkData(char* buffer, const char* data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(char* buffer) override;
  void SetBookmarkFlag(char* buffer, vcl::TBookmarkFlag flag) override;
  void InternalInitRecord(char* buffer) override;
  bool IsCursorOpen() override { return open_; }
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = table_.Count(); }
  void InternalSetToRecord(char* buffer) override;
  void InternalGotoBookmark(const char* bookmark) override;
  void InternalAddRecord(char* buffer, bool append) override;
  void InternalPost() override;
  void InternalDelete() override;
  int GetRecNo() override;
  int GetRecordCount() override { return table_.Count(); }

 private:
  void Fill(char* buffer, int index);
  MovieTable::Row FromBuffer(const char* buffer) const;

  MovieTable& table_;
  bool open_ = false;
  int pos_ = -1;  // -1 before the first row, Count() after the last
};

}  // namespace vorel::test
