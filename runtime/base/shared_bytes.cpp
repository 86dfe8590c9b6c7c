// Bulk stores and loads of shared memory: bytes up to the shared side's word boundary, then
// aligned words, then the bytes left. The thread's own side is read or written with plain
// (possibly unaligned) word moves. The page's plain copies and fills are the library's, whose
// bulk memory instructions are faster there than words; its comparisons stay ours, a word at
// a time, which is faster than its library's byte-wise one.
//
// The reader's bulk loads (a whole page compared or copied every frame) go 32 bytes at a time
// where the processor can: eight-byte atomic loads are not made into vector loads by any
// compiler, and they made frame production more than twice as slow. Each 32-byte load
// is one assembler instruction, which the compiler can neither split, repeat nor leave out,
// as with an atomic load; the processor loads each byte whole. The sanitizer builds keep the
// eight-byte atomic loads, which the sanitizers see and check.
#include "runtime/base/shared_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

// GCC says a sanitizer is on by a macro, clang by __has_feature.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define RUNTIME_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define RUNTIME_SANITIZED 1
#endif
#endif

#if defined(__x86_64__) && !defined(RUNTIME_SANITIZED)
#define RUNTIME_SHARED_VECTOR_LOADS 1
#include <immintrin.h>
#endif

static_assert(std::endian::native == std::endian::little,
              "the differences are located by their lowest and highest set bits");

namespace {

constexpr size_t WORD = sizeof(uint64_t);

// Bytes from at to the next word boundary, at most count.
size_t bytes_before_word(const void* at, size_t count)
{
    const size_t past = reinterpret_cast<uintptr_t>(at) % WORD;
    return std::min(count, past == 0 ? 0 : WORD - past);
}

uint64_t load_shared_word(const uint8_t* aligned)
{
    return load_shared(reinterpret_cast<const uint64_t*>(aligned));
}

void store_shared_word(uint8_t* aligned, uint64_t value)
{
    store_shared(reinterpret_cast<uint64_t*>(aligned), value);
}

uint64_t load_own_word(const uint8_t* at)
{
    uint64_t value = 0;
    std::memcpy(&value, at, WORD);
    return value;
}

// Whether the four words from i on differ, their differences gathered before one branch: a
// branch a word is the slower loop where there are no vector loads (the page).
bool block_differs(const uint8_t* mine, const uint8_t* shared, size_t i)
{
    return ((load_own_word(mine + i) ^ load_shared_word(shared + i)) |
            (load_own_word(mine + i + 8) ^ load_shared_word(shared + i + 8)) |
            (load_own_word(mine + i + 16) ^ load_shared_word(shared + i + 16)) |
            (load_own_word(mine + i + 24) ^ load_shared_word(shared + i + 24))) != 0;
}

#if RUNTIME_SHARED_VECTOR_LOADS
constexpr size_t VECTOR = 32;

const bool vector_loads = __builtin_cpu_supports("avx2");

// Unaligned: a byte is loaded whole wherever the vector starts, and the rows of a page seldom
// start on a 32-byte boundary.
__attribute__((target("avx2"))) __m256i load_shared_vector(const uint8_t* at)
{
    __m256i value;
    asm volatile("vmovdqu %1, %0" : "=x"(value) : "m"(*reinterpret_cast<const __m256i_u*>(at)));
    return value;
}

__attribute__((target("avx2"))) __m256i load_own_vector(const uint8_t* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(at));
}

__attribute__((target("avx2"))) __m256i difference(const uint8_t* mine, const uint8_t* shared)
{
    return _mm256_xor_si256(load_own_vector(mine), load_shared_vector(shared));
}

// The whole vectors from shared on, as many as fit in count bytes; returns the bytes done.
__attribute__((target("avx2"))) size_t copy_vectors_from_shared(uint8_t* to, const uint8_t* shared,
                                                                size_t count)
{
    const auto copy = [ to, shared ](size_t at) __attribute__((target("avx2")))
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(to + at), load_shared_vector(shared + at));
    };
    size_t i = 0;
    for (; i + 4 * VECTOR <= count; i += 4 * VECTOR) {
        copy(i);
        copy(i + VECTOR);
        copy(i + 2 * VECTOR);
        copy(i + 3 * VECTOR);
    }
    for (; i + VECTOR <= count; i += VECTOR)
        copy(i);
    return i;
}

// Whether the whole vectors from shared on equal mine; *done says how many bytes they were.
__attribute__((target("avx2"))) bool
vectors_equal_to_shared(const uint8_t* mine, const uint8_t* shared, size_t count, size_t* done)
{
    size_t i = 0;
    // Four vectors a step, their differences gathered before one branch.
    for (; i + 4 * VECTOR <= count; i += 4 * VECTOR) {
        const __m256i differences = _mm256_or_si256(
            _mm256_or_si256(difference(mine + i, shared + i),
                            difference(mine + i + VECTOR, shared + i + VECTOR)),
            _mm256_or_si256(difference(mine + i + 2 * VECTOR, shared + i + 2 * VECTOR),
                            difference(mine + i + 3 * VECTOR, shared + i + 3 * VECTOR)));
        if (!_mm256_testz_si256(differences, differences)) return false;
    }
    for (; i + VECTOR <= count; i += VECTOR) {
        const __m256i differences = difference(mine + i, shared + i);
        if (!_mm256_testz_si256(differences, differences)) return false;
    }
    *done = i;
    return true;
}

// Bit i set where byte i of the vector of mine equals byte i of theirs.
__attribute__((target("avx2"))) uint32_t same_bytes(const uint8_t* mine, __m256i theirs)
{
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(load_own_vector(mine), theirs)));
}

// The first byte of the whole vectors from shared on that differs from mine, into *at; false
// when none does, with *at the bytes looked at.
__attribute__((target("avx2"))) bool
first_vector_difference(const uint8_t* mine, const uint8_t* shared, size_t count, size_t* at)
{
    size_t i = 0;
    for (; i + 2 * VECTOR <= count; i += 2 * VECTOR) {
        const uint32_t first = same_bytes(mine + i, load_shared_vector(shared + i));
        const uint32_t second =
            same_bytes(mine + i + VECTOR, load_shared_vector(shared + i + VECTOR));
        if ((first & second) != UINT32_MAX) {
            *at = first != UINT32_MAX ? i + size_t(std::countr_one(first))
                                      : i + VECTOR + size_t(std::countr_one(second));
            return true;
        }
    }
    for (; i + VECTOR <= count; i += VECTOR) {
        const uint32_t same = same_bytes(mine + i, load_shared_vector(shared + i));
        if (same != UINT32_MAX) {
            *at = i + size_t(std::countr_one(same));
            return true;
        }
    }
    *at = i;
    return false;
}

// The same from the end: the last byte of the whole vectors that end at count, going back;
// false when none differs, with *at where they began.
__attribute__((target("avx2"))) bool
last_vector_difference(const uint8_t* mine, const uint8_t* shared, size_t count, size_t* at)
{
    size_t end = count;
    for (; end >= VECTOR; end -= VECTOR) {
        const size_t start = end - VECTOR;
        const uint32_t same = same_bytes(mine + start, load_shared_vector(shared + start));
        if (same != UINT32_MAX) {
            *at = start + VECTOR - 1 - size_t(std::countl_one(same));
            return true;
        }
    }
    *at = end;
    return false;
}
#endif

}  // namespace

void fill_shared(uint8_t* to, uint8_t value, size_t count)
{
    if constexpr (SHARED_ACCESSES_PLAIN) {
        std::memset(to, value, count);
        return;
    }
    const size_t head = bytes_before_word(to, count);
    size_t i = 0;
    for (; i < head; ++i)
        store_shared(to + i, value);
    const uint64_t word = value * 0x0101010101010101ull;
    for (; i + WORD <= count; i += WORD)
        store_shared_word(to + i, word);
    for (; i < count; ++i)
        store_shared(to + i, value);
}

void copy_to_shared(uint8_t* to, const uint8_t* from, size_t count)
{
    if constexpr (SHARED_ACCESSES_PLAIN) {
        std::memmove(to, from, count);
        return;
    }
    // Each word is read before it is written, so forwards is safe when the target lies before
    // the source and backwards when it lies after it.
    const bool forwards = to <= from || to >= from + count;
    const size_t head = bytes_before_word(to, count);
    const size_t words = (count - head) / WORD;
    const size_t tail_start = head + words * WORD;
    if (forwards) {
        for (size_t i = 0; i < head; ++i)
            store_shared(to + i, from[i]);
        for (size_t i = head; i < tail_start; i += WORD)
            store_shared_word(to + i, load_own_word(from + i));
        for (size_t i = tail_start; i < count; ++i)
            store_shared(to + i, from[i]);
    } else {
        for (size_t i = count; i > tail_start; --i)
            store_shared(to + i - 1, from[i - 1]);
        for (size_t i = tail_start; i > head; i -= WORD)
            store_shared_word(to + i - WORD, load_own_word(from + i - WORD));
        for (size_t i = head; i > 0; --i)
            store_shared(to + i - 1, from[i - 1]);
    }
}

void copy_from_shared(void* to_bytes, const void* from_bytes, size_t count)
{
    if constexpr (SHARED_ACCESSES_PLAIN) {
        std::memcpy(to_bytes, from_bytes, count);
        return;
    }
    auto* to = static_cast<uint8_t*>(to_bytes);
    const auto* from = static_cast<const uint8_t*>(from_bytes);
#if RUNTIME_SHARED_VECTOR_LOADS
    if (vector_loads && count >= VECTOR) {
        const size_t done = copy_vectors_from_shared(to, from, count);
        copy_from_shared(to + done, from + done, count - done);
        return;
    }
#endif
    const size_t head = bytes_before_word(from, count);
    size_t i = 0;
    for (; i < head; ++i)
        to[i] = load_shared(from + i);
    for (; i + WORD <= count; i += WORD) {
        const uint64_t word = load_shared_word(from + i);
        std::memcpy(to + i, &word, WORD);
    }
    for (; i < count; ++i)
        to[i] = load_shared(from + i);
}

bool equal_to_shared(const void* mine_bytes, const void* shared_bytes, size_t count)
{
    const auto* mine = static_cast<const uint8_t*>(mine_bytes);
    const auto* shared = static_cast<const uint8_t*>(shared_bytes);
#if RUNTIME_SHARED_VECTOR_LOADS
    if (vector_loads && count >= VECTOR) {
        size_t done = 0;
        if (!vectors_equal_to_shared(mine, shared, count, &done)) return false;
        if (done == count) return true;
        mine += done;
        shared += done;
        count -= done;
    }
#endif
    const size_t head = bytes_before_word(shared, count);
    size_t i = 0;
    for (; i < head; ++i)
        if (mine[i] != load_shared(shared + i)) return false;
    for (; i + 4 * WORD <= count; i += 4 * WORD)
        if (block_differs(mine, shared, i)) return false;
    for (; i + WORD <= count; i += WORD)
        if (load_own_word(mine + i) != load_shared_word(shared + i)) return false;
    for (; i < count; ++i)
        if (mine[i] != load_shared(shared + i)) return false;
    return true;
}

namespace {

size_t first_word_difference(const uint8_t* mine, const uint8_t* shared, size_t count)
{
    const size_t head = bytes_before_word(shared, count);
    size_t i = 0;
    for (; i < head; ++i)
        if (mine[i] != load_shared(shared + i)) return i;
    // Equal blocks are passed over; the words below find the difference in the block that
    // has one (or after it, should that word have been drawn back meanwhile).
    while (i + 4 * WORD <= count && !block_differs(mine, shared, i))
        i += 4 * WORD;
    for (; i + WORD <= count; i += WORD) {
        const uint64_t differences = load_own_word(mine + i) ^ load_shared_word(shared + i);
        // Little-endian: the lowest set bit is in the first byte that differs.
        if (differences != 0) return i + size_t(__builtin_ctzll(differences)) / 8;
    }
    for (; i < count; ++i)
        if (mine[i] != load_shared(shared + i)) return i;
    return count;
}

ptrdiff_t last_word_difference(const uint8_t* mine, const uint8_t* shared, size_t count)
{
    // Words end where shared's word boundaries are; the bytes after the last boundary first.
    const size_t head = bytes_before_word(shared, count);
    const size_t tail_start = head + (count - head) / WORD * WORD;
    for (size_t i = count; i > tail_start; --i)
        if (mine[i - 1] != load_shared(shared + i - 1)) return static_cast<ptrdiff_t>(i - 1);
    size_t end = tail_start;
    while (end >= head + 4 * WORD && !block_differs(mine, shared, end - 4 * WORD))
        end -= 4 * WORD;
    for (size_t i = end; i > head; i -= WORD) {
        const uint64_t differences =
            load_own_word(mine + i - WORD) ^ load_shared_word(shared + i - WORD);
        if (differences != 0)
            return static_cast<ptrdiff_t>(i - WORD + 7 - size_t(__builtin_clzll(differences)) / 8);
    }
    for (size_t i = head; i > 0; --i)
        if (mine[i - 1] != load_shared(shared + i - 1)) return static_cast<ptrdiff_t>(i - 1);
    return -1;
}

}  // namespace

size_t first_difference_from_shared(const uint8_t* mine, const uint8_t* shared, size_t count)
{
    size_t start = 0;
#if RUNTIME_SHARED_VECTOR_LOADS
    if (vector_loads && count >= VECTOR) {
        if (first_vector_difference(mine, shared, count, &start)) return start;
        mine += start;
        shared += start;
        count -= start;
    }
#endif
    return start + first_word_difference(mine, shared, count);
}

ptrdiff_t last_difference_from_shared(const uint8_t* mine, const uint8_t* shared, size_t count)
{
#if RUNTIME_SHARED_VECTOR_LOADS
    if (vector_loads && count >= VECTOR) {
        size_t at = 0;
        if (last_vector_difference(mine, shared, count, &at)) return static_cast<ptrdiff_t>(at);
        count = at;  // the bytes before the vectors are left
    }
#endif
    return last_word_difference(mine, shared, count);
}
