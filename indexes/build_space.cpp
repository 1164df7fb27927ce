#include "indexes/build_space.h"

#include <string>
#include <string_view>

#include "indexes/build_sort.h"
#include "platform/names.h"
#include "platform/system.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

uint64_t FreeBytes(std::string_view path) {
  platform::DiskSpace space;
  if (platform::DiskFree(path, space) != 0) return UINT64_MAX;
  return space.sectorsPerCluster * space.bytesPerSector * space.freeClusters;
}

// Raises InsufficientDiskSpace when the folder has fewer than needed bytes free.
void RequireFreeSpace(std::string_view folder, uint64_t needed) {
  const uint64_t free = FreeBytes(folder);
  if (free >= needed) return;
  SetError(ErrorCode::InsufficientDiskSpace,
           "Available disk space: " + std::to_string(free / 1024) +
               " KBytes;needed: " + std::to_string(needed / 1024) + " KBytes [MakeIndex]");
  RaiseVorelError(LastErrorText());
}

}  // namespace

void CheckDiskSpace(const IndexState& index, const TagDescriptor& tag, int32_t records,
                    SpaceNeeded& total) {
  total.runs += uint64_t(tag.KeyLength() + 4u) * static_cast<uint64_t>(records);
  total.nodes += mdx::NodeSize;
  for (uint64_t n = static_cast<uint64_t>(records); n > 0; n /= tag.shape.maxKeys)
    total.nodes += (n / tag.shape.maxKeys + 1) * mdx::NodeSize;
  std::string temp;
  const bool runs = static_cast<size_t>(records) > RunSorter::RunCapacity;
  if (runs && platform::TempDirectory(temp) == 0) RequireFreeSpace(temp, total.runs);
  RequireFreeSpace(SplitPath(index.path).dir, total.nodes);
}

}  // namespace vorel
