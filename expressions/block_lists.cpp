// Circular doubly linked lists of blocks.
#include <new>

#include "expressions/vrndxlow.h"

namespace vorel {

// Keeps blocks in a ring whose list pointer addresses the last block, so list->next is the first.
// AllocBlock appends zero-filled storage and returns its data, or nullptr when the size is too
// large or memory runs out, with the list unchanged. UnlinkBlock detaches the last block and
// passes ownership to the caller, who ends it with ReleaseBlock.
void* AllocBlock(BlockList& list, size_t size) {
  if (size > MaxBlockData) return nullptr;
  Block* block = new (std::nothrow) Block;
  if (!block) return nullptr;
  block->data.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]());
  if (!block->data) {
    delete block;
    return nullptr;
  }
  block->totalSize = static_cast<uint16_t>(size + BlockHeaderSize);
  if (list) {
    block->previous = list;
    block->next = list->next;
    list->next->previous = block;
    list->next = block;
  }
  list = block;
  return block->data.get();
}

Block* UnlinkBlock(BlockList& list) {
  Block* block = list;
  if (!block) return nullptr;
  if (block->next == block) {
    list = nullptr;
  } else {
    block->previous->next = block->next;
    block->next->previous = block->previous;
    list = block->previous;
  }
  block->next = block->previous = block;
  return block;
}

// Pass nullptr to get the first block; nullptr comes back after the last.
Block* NextBlock(BlockList list, Block* block) {
  if (!list || block == list) return nullptr;
  return block ? block->next : list->next;
}

void ReleaseBlock(Block*& block) {
  delete block;
  block = nullptr;
}

void ReleaseBlockList(BlockList& list) {
  while (list) {
    Block* block = UnlinkBlock(list);
    ReleaseBlock(block);
  }
}

}  // namespace vorel
