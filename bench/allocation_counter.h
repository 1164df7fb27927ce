#pragma once
// Counts every allocation of the program it is linked into (operator new replaced).
#include <cstdint>

namespace vorel::bench {

uint64_t AllocationCount();

}  // namespace vorel::bench
