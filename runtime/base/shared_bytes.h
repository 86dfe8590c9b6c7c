// runtime/base/shared_bytes.h
// Memory that one thread writes while another reads it, with nothing to order the two: the
// pages of the screen, which the ProgramThread draws into while frame production on the
// MainLoopThread compares and copies them. That is the design: frame production takes whatever
// the page holds, and a half-drawn picture is put right by the next frame. Each access must
// still be atomic, or the compiler may tear a value or invent one, so every access here is a
// relaxed atomic one, which on x86-64 and AArch64 is the plain move it was before, or one as
// good. The writer's bulk stores go a word (eight bytes) at a time. The reader's bulk loads go
// a word at a time too, except on x86-64 with AVX2 outside the sanitizer builds, where they go
// 32 bytes at a time, each one vector instruction that the compiler can neither split, repeat
// nor leave out (shared_bytes.cpp says why).
//
// Only the writing thread's stores and the other thread's loads have to come through here: the
// writing thread's own loads of what it alone writes cannot race with anything.
#pragma once

#include <cstddef>
#include <cstdint>

// The page (WebAssembly) keeps plain accesses. Its atomic loads are sequentially consistent
// and made frame production there half as slow again; racing plain accesses are defined
// behaviour in WebAssembly, where no byte tears and every value read is one that was written.
// bench/web_shared_cost.sh builds the page's atomic variant too (RUNTIME_PAGE_ATOMICS) to
// measure this again.
#if defined(__EMSCRIPTEN__) && !defined(RUNTIME_PAGE_ATOMICS)
inline constexpr bool SHARED_ACCESSES_PLAIN = true;
#else
inline constexpr bool SHARED_ACCESSES_PLAIN = false;
#endif

// One value, a byte or an integer aligned to its size. The compiler's atomic builtins, of which
// std::atomic_ref is made: the page's C++ library has no atomic_ref yet.
template <class T> inline T load_shared(const T* at)
{
    if constexpr (SHARED_ACCESSES_PLAIN)
        return *at;
    else
        return __atomic_load_n(at, __ATOMIC_RELAXED);
}

template <class T> inline void store_shared(T* at, T value)
{
    if constexpr (SHARED_ACCESSES_PLAIN)
        *at = value;
    else
        __atomic_store_n(at, value, __ATOMIC_RELAXED);
}

// A field of a plain record that the other thread reads while this one writes it. The record
// stays plain (zeroed memory is a valid record, and copying a record that is not shown yet is
// a plain copy); only reading and writing the field go through relaxed atomic accesses.
template <class T> struct SharedField {
    T value;

    operator T() const { return load_shared(&value); }
    SharedField& operator=(T next)
    {
        store_shared(&value, next);
        return *this;
    }
    // Only the writing thread changes the field, so its own load and store cannot miss a write.
    SharedField& operator++() { return *this = static_cast<T>(T(*this) + 1); }
    SharedField& operator--() { return *this = static_cast<T>(T(*this) - 1); }
};

// The writing thread's bulk stores. copy_to_shared may overlap, as memmove.
void fill_shared(uint8_t* to, uint8_t value, size_t count);
void copy_to_shared(uint8_t* to, const uint8_t* from, size_t count);

// The reading thread's bulk loads: from shared memory into its own, and comparisons of its own
// copy (mine) with shared memory.
void copy_from_shared(void* to, const void* from, size_t count);
bool equal_to_shared(const void* mine, const void* shared, size_t count);
// The first byte at which mine and shared differ, count when none.
size_t first_difference_from_shared(const uint8_t* mine, const uint8_t* shared, size_t count);
// The last byte at which mine and shared differ, -1 when none.
ptrdiff_t last_difference_from_shared(const uint8_t* mine, const uint8_t* shared, size_t count);
