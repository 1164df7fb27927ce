#pragma once
// Clock, calendar, temporary files, disk space and memory hints.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel::platform {

// Milliseconds since an arbitrary start (CLOCK_MONOTONIC), standing for the tick count.
uint64_t TickCountMs();

// The pauses between attempts at something another program holds for a moment: short at first
// (most holds end within a fraction of a millisecond), doubling up to a few milliseconds, so that
// a long wait costs little processor time and a short one little delay. Real sleeps.
class RetryPause {
 public:
  explicit RetryPause(uint32_t longestMicros = 4000) : longest_(longestMicros) {}
  void Wait();

 private:
  int yields_ = 4;
  uint32_t micros_ = 20;
  uint32_t longest_;
};

// Asks the system to back the memory in [start, start + length) with large pages where whole ones
// fit: memory read in random order then costs no page-table walk per read. Only a hint.
void AdviseLargePages(void* start, size_t length);

struct CalendarDate {
  int year = 0, month = 0, day = 0;
  int dayOfWeek = 0;  // 0 = Sunday
};
// Today's date in the local calendar.
CalendarDate Today();

// $TMPDIR when it names a directory, else /tmp, with a trailing "/". 0 on success.
uint16_t TempDirectory(std::string& directory);
// Creates a new empty file in the directory named prefix + six unique characters; gives its full
// name ("" and the error code, 3 for a missing directory, on failure).
uint16_t CreateTempFile(std::string_view directory, std::string_view prefix, std::string& name);

struct DiskSpace {
  uint64_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
};
// Free space of the file system holding path (its nearest existing directory; "" is the current
// one), in the shape Windows reports it: 512-byte sectors, clusters of the file system's fragment
// size, free clusters counting what an unprivileged user may use.
uint16_t DiskFree(std::string_view path, DiskSpace& space);

}  // namespace vorel::platform
