#pragma once
// The expression fuzz target: any bytes compiled as an expression over two small open tables
// and evaluated on two records. Built into the expression tests (replaying the corpus) and, with
// clang, as a libFuzzer program.
#include <cstddef>
#include <cstdint>

namespace vorel::test {

// Creates and opens the tables in the current directory (areas 1 and 2, area 1 current).
void OpenFuzzTables();
// Compiles data as an expression, evaluates it on records 1 and 2 and frees it.
void FuzzOneExpression(const uint8_t* data, size_t size);

}  // namespace vorel::test
