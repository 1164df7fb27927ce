#pragma once
// The Debian peer of the index benchmark, Xbase64 3.1.2 with NDX files, and the workload it shares
// with our side.
#include <string>
#include <vector>

namespace vorel::bench {

constexpr int kSeeks = 100'000;
constexpr int kAppends = 100'000;

// Upper-case titles of random records, the keys both sides seek (defined in index_bench.cpp).
const std::vector<std::string>& SeekKeys();

// What went wrong in a peer run ("crashed", "failed": no figure; "wrong result": timed, but its
// index or result was not right), or "" when nothing did or it did not run.
std::string PeerFailure(const std::string& benchmark);

}  // namespace vorel::bench
