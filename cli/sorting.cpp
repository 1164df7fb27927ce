// Sorting records by an expression. Each visited record's key is evaluated once and made into
// bytes that sort as the values do (text as stored, padded with blanks as index keys are; numbers,
// dates and logicals as order-keeping big-endian bytes), inverted for a descending sort, and kept
// in an entry of a fixed size with the record's place in the visit; a stable radix sort on the
// key bytes orders the entries, so equal keys keep their order.
#include "cli/sorting.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "cli/columns.h"
#include "tables/dbf4.h"

namespace vorel::cli {
namespace {

constexpr size_t PlaceBytes = 4;

void AppendBigEndian(std::string& out, uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xFF);
}

// A double as 8 bytes whose unsigned order is the numbers' order.
void AppendNumberKey(std::string& out, double number) {
  uint64_t bits = std::bit_cast<uint64_t>(number == 0 ? 0.0 : number);  // -0 sorts as 0
  bits = (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
  AppendBigEndian(out, bits, 8);
}

void AppendKey(std::string& out, const void* result, char type) {
  if (type == 'C') {
    if (result != nullptr) out += static_cast<const char*>(result);
    return;
  }
  double number = 0;
  if (result != nullptr && type == 'L') {
    int32_t logical = 0;
    std::memcpy(&logical, result, sizeof logical);
    number = logical != 0 ? 1 : 0;
  } else if (result != nullptr) {
    std::memcpy(&number, result, sizeof number);
  }
  AppendNumberKey(out, number);
}

// A least-significant-digit radix sort on the key bytes: stable, so equal keys keep their
// places; a byte that is the same in every entry costs no pass.
template <typename Entry>
void RadixSort(std::vector<Entry>& entries, size_t width) {
  std::vector<Entry> buffer(entries.size());
  for (size_t k = width; k-- > 0;) {
    std::array<size_t, 257> counts{};
    for (const Entry& entry : entries) ++counts[entry[k] + 1u];
    if (std::any_of(counts.begin() + 1, counts.end(),
                    [&entries](size_t n) { return n == entries.size(); }))
      continue;
    for (size_t digit = 1; digit < counts.size(); ++digit) counts[digit] += counts[digit - 1];
    for (const Entry& entry : entries) buffer[counts[entry[k]]++] = entry;
    entries.swap(buffer);
  }
}

template <size_t Size>
std::vector<int32_t> SortFixed(const std::string& keys, const std::vector<uint32_t>& starts,
                               size_t width, bool descending, const std::vector<int32_t>& records) {
  using Entry = std::array<unsigned char, Size>;
  std::vector<Entry> entries(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    Entry& entry = entries[i];
    const size_t start = starts[i], length = starts[i + 1] - start;
    std::memcpy(entry.data(), keys.data() + start, length);
    std::memset(entry.data() + length, ' ', width - length);
    if (descending)
      for (size_t k = 0; k < width; ++k) entry[k] = static_cast<unsigned char>(~entry[k]);
    for (size_t k = 0; k < PlaceBytes; ++k)
      entry[width + k] = static_cast<unsigned char>(i >> ((PlaceBytes - 1 - k) * 8));
    std::memset(entry.data() + width + PlaceBytes, 0, Size - width - PlaceBytes);
  }
  RadixSort(entries, width);
  std::vector<int32_t> sorted;
  sorted.reserve(entries.size());
  for (const Entry& entry : entries) {
    uint32_t place = 0;
    for (size_t k = 0; k < PlaceBytes; ++k) place = place << 8 | entry[width + k];
    sorted.push_back(records[place]);
  }
  return sorted;
}

template <size_t... Sizes>
std::vector<int32_t> SortBySize(std::index_sequence<Sizes...>, const std::string& keys,
                                const std::vector<uint32_t>& starts, size_t width, bool descending,
                                const std::vector<int32_t>& records) {
  std::vector<int32_t> sorted;
  const bool done =
      ((width + PlaceBytes <= (size_t{16} << Sizes) &&
        (sorted = SortFixed<(size_t{16} << Sizes)>(keys, starts, width, descending, records),
         true)) ||
       ...);
  if (!done) throw ToolError("--sort: the key is too long to sort");
  return sorted;
}

}  // namespace

std::vector<int32_t> SortedRecords(const std::string& expression, bool descending,
                                   Progress& progress) {
  const Expression key(expression, "--sort");
  const char type = key.Type();
  if (type == 'M') throw ToolError("--sort: \"" + expression + "\" is a memo, which does not sort");
  std::string keys;
  std::vector<uint32_t> starts{0};
  std::vector<int32_t> records;
  size_t width = 0;
  for (GoTop(); !dEOF(); SKIP(1)) {
    AppendKey(keys, key.Evaluate(), type);
    width = std::max<size_t>(width, keys.size() - starts.back());
    starts.push_back(static_cast<uint32_t>(keys.size()));
    records.push_back(RecNo());
    progress.Update(static_cast<int64_t>(records.size()));
  }
  // Sizes of 16 to 512 bytes: keys of up to 508 bytes (an expression's text is at most 254).
  return SortBySize(std::make_index_sequence<6>(), keys, starts, width, descending, records);
}

}  // namespace vorel::cli
