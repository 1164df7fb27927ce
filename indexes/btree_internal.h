#pragma once
// The B-tree primitives the walk and the edits share.
#include <cstdint>

#include "indexes/index_internal.h"

namespace vorel {

// Compares (key, record) with entry i of a leaf: key first, then record number (keys only in a
// unique tag).
int CompareEntry(const TagDescriptor& tag, const uint8_t* key, int32_t record,
                 const mdx::NodeView& view, int i);
// Descends from the root to the leaf that holds (key, record) or would receive it, leaving the
// whole path on the shared path stack; returns the entry index in the leaf (its count when the
// entry belongs past its last one).
// copyBranches false (an insert): the nodes on the path, the leaf too, are read where they are
// kept and their frames left not held.
int Descend(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record,
            bool copyBranches = true);
// Copies into their frames the nodes an insert's descent left where they are kept.
void HoldPath(IndexState& index, TagDescriptor& tag);
// Copies the leaf entry the path stands on into the tag's position; false past the leaf's end.
bool TakeLeafEntry(TagDescriptor& tag);

}  // namespace vorel
