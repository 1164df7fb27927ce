#pragma once
// The disk space an index build needs, checked before anything is written.
#include <cstdint>

#include "indexes/index_internal.h"

namespace vorel {

// The bytes a tag's runs and nodes take at most.
struct SpaceNeeded {
  uint64_t runs = 0, nodes = 0;
};

// Adds this tag's runs and nodes to total and raises InsufficientDiskSpace when the folders where
// the runs and the nodes of it and the tags before it will go have fewer bytes free: they are all
// on the disk at once.
void CheckDiskSpace(const IndexState& index, const TagDescriptor& tag, int32_t records,
                    SpaceNeeded& total);

}  // namespace vorel
