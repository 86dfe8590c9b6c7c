#include "runtime/base/variables.h"
#include "runtime/base/reset.h"

#include "runtime/base/errors.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
struct VariableArea {
    std::vector<uint8_t*> blocks;  // every block ever made, the current one last
    size_t block_size = 0;
    size_t used = 0;
};
// Never destroyed: the variables live until the process ends, and stay reachable for the
// leak checker.
VariableArea& area = *new VariableArea;

uint8_t* new_block(size_t bytes) { return static_cast<uint8_t*>(std::calloc(bytes, 1)); }
}  // namespace

void reset_variable_area()
{
    for (uint8_t* block : area.blocks)
        std::free(block);
    area.blocks.clear();
    area.used = 0;
    area.block_size = VARIABLE_AREA_FIRST_BLOCK;
    uint8_t* first = new_block(area.block_size);
    if (first == nullptr) raise_error(ERROR_VARIABLES_FULL);
    area.blocks.push_back(first);
}

void* allocate_variable(size_t bytes)
{
    const size_t size = (bytes + 7) & ~size_t{7};
    if (area.blocks.empty() || area.used + size > area.block_size) {
        const size_t next_size = size + 2 * area.block_size;
        uint8_t* block = next_size < size ? nullptr : new_block(next_size);
        if (block == nullptr) {
            raise_error(ERROR_VARIABLES_FULL);  // critical: its box ends the process
            return nullptr;
        }
        area.blocks.push_back(block);
        area.block_size = next_size;
        area.used = 0;
    }
    void* piece = area.blocks.back() + area.used;
    area.used += size;
    return piece;
}

size_t variable_area_free() { return area.block_size - area.used; }

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_variable_area);
}  // namespace
