// The engine's plug-in layers that this build has. A layer's unit registers its start-up from
// its header, so including the header is what links the layer into the tool.
#include "cli/plugins.h"

#if __has_include("memos/memo.h")
#include "memos/memo.h"
#define VOREL_CLI_HAS_MEMOS 1
#endif
#if __has_include("expressions/vrparser.h")
#include "expressions/vrparser.h"
#endif
#if __has_include("indexes/vrndx.h")
#include "indexes/vrndx.h"
#endif

namespace vorel::cli {

uint16_t MemoBlockSize([[maybe_unused]] const WorkArea& area) {
#ifdef VOREL_CLI_HAS_MEMOS
  if (const auto* memo = dynamic_cast<const MemoFileRecord*>(area.memoFile.get()))
    return memo->blockSize;
#endif
  return 0;
}

}  // namespace vorel::cli
