#pragma once
// The generated movie records in Xbase64's terms, for the benchmarks that append through it.
#include <xbase64/xbase64.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace vorel::bench {

// Creates (or overwrites) an empty table of the demo's shape through Xbase64.
inline xbShort CreateXbase64MovieTable(xbDbf& table, const std::string& path) {
  xbSchema schema[] = {
      {"TITLE", 'C', 20, 0}, {"YEAR", 'N', 4, 0}, {"PREMIERE", 'D', 8, 0}, {"", 0, 0, 0}};
  return table.CreateDatabase(path.c_str(), schema, XB_OVERLAY);
}

// The record FillMovie(i) makes, in Xbase64's record buffer.
inline void FillXbase64Movie(xbDbf& table, int32_t i) {
  char title[24], date[12];
  std::snprintf(title, sizeof title, "Movie %07d", i);
  std::snprintf(date, sizeof date, "%04d%02d%02d", 1900 + i % 120, 1 + i % 12, 1 + i % 28);
  table.BlankRecord();
  table.PutField(xbShort{0}, title);
  table.PutLongField(xbShort{1}, 1900 + i % 120);
  table.PutField(xbShort{2}, date);
}

}  // namespace vorel::bench
