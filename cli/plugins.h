#pragma once
// What the tool asks of the engine's plug-in layers beyond their hooks, answered by whichever
// of them this build has.
#include <cstdint>

#include "tables/dbf4.h"

namespace vorel::cli {

// The block size of the memo file open with the work area's table; 0 when none is open (or the
// build has no memo layer).
uint16_t MemoBlockSize(const WorkArea& area);

}  // namespace vorel::cli
