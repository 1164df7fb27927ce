#pragma once
// The tags of one MakeIndex built together: the records read once, every tag's keys evaluated on
// the calling thread (the expression layer's state is the thread's own), and each tag sorted and
// written by a thread of its own into a block range planned so that the file is the one a build of
// one tag after the other writes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "indexes/index_internal.h"

namespace vorel {

// One definition of a build and how it went.
struct TagBuild {
  std::unique_ptr<TagDescriptor> tag;  // none when the definition was refused
  bool anyQualified = false;
  uint32_t root = 0;
  uint32_t anchorBlock = 0;
  // The failure that refused or stopped the tag: code and message, as LastError held them.
  uint16_t failure = 0;
  std::string message;

  bool Built() const { return tag && failure == 0; }
  // Keeps the error in LastError and LastErrorMsg as this tag's failure.
  void FailWithLastError();
};

// Checks def and compiles its expressions; earlier are the definitions before it in the same
// build. Raises the tag's failure as AddIndexTag reports it.
std::unique_ptr<TagDescriptor> PrepareTag(const IndexState& index, const TagDefinition& def,
                                          const std::vector<TagBuild>& earlier);
// Builds every prepared tag of builds from all records into the index file, after what the file
// holds; leaves each one's root and anchor block, or its failure. A failure of the file system
// stops every tag not yet complete with that failure.
// Tags beyond as many as the machine has cores are built in further passes over the records, so
// that a build of many tags keeps that many threads and sort buffers at most.
void BuildTags(IndexState& index, std::vector<TagBuild>& builds);
// How many tags one pass of this thread's builds takes at most; 0 (the default) takes the
// machine's core count.
void SetTagsBuiltAtOnce(size_t n);
// Writes a built tag's anchor and enters it in the tag table.
void EnterTag(IndexState& index, TagBuild& build);

}  // namespace vorel
