/*
 * Replaces the global operator new and delete with malloc and free and counts each successful or
 * failed request in one program-wide counter, which callers read before and after a stretch of
 * work to get its allocations.
 */
#include "bench/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
uint64_t allocations = 0;
}  // namespace

namespace vorel::bench {

uint64_t AllocationCount() {
  return allocations;
}

}  // namespace vorel::bench

void* operator new(size_t size) {
  ++allocations;
  // malloc(0) may return null, which would look like exhausted memory here, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
