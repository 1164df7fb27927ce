// The engine's plug-in layers that this build has. A layer's unit registers its start-up from
// its header, so including the header is what links the layer into the tool.
#if __has_include("memos/memo.h")
#include "memos/memo.h"
#endif
#if __has_include("expressions/vrparser.h")
#include "expressions/vrparser.h"
#endif
#if __has_include("indexes/vrndx.h")
#include "indexes/vrndx.h"
#endif
