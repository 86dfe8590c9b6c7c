// A page's digest: FNV-1a with 64 bits over its bytes, small, and any changed byte changes it.
// The headless test keeps the digests of four pages of the run, and the page's browser tests
// compare with the same run's digests, so both take them here.
#pragma once

#include <cstdint>
#include <span>

inline uint64_t page_digest(std::span<const uint8_t> bytes)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (const uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3u;
    }
    return hash;
}
