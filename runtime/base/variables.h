// runtime/base/variables.h
// The script's variable area: one 1 MiB block handed out in 8-byte-aligned pieces. When a block
// is used up, the next one has room for the request plus twice the previous block, so a long
// run needs few blocks. Failure to get a block is the critical error 504. ProgramThread only.
#pragma once

#include <cstddef>

constexpr size_t VARIABLE_AREA_FIRST_BLOCK = 1 << 20;

// Zeroed memory for one variable; never released before the process ends.
void* allocate_variable(size_t bytes);

// Makes a fresh area with one empty first block (start-up and tests).
void reset_variable_area();

// Bytes still free in the current block (tests).
size_t variable_area_free();
