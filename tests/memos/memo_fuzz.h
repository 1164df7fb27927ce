#pragma once
// The fuzz entry over opening and reading damaged memo files: the first byte chooses the memo
// kind, the next four the block the record names, the rest is the memo file. Works in the
// current directory; answers 0 (the engine must report, never crash or hang).
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
