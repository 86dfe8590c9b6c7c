// runtime/text/detail/numeric_field.h
// The check of one numeric field of line input against its variable's type word, and the
// storing of its value. Pure apart from store_number; ProgramThread only.
#pragma once

#include "runtime/base/byte_string.h"

#include <cstdint>

struct NumericValue {
    uint64_t bits = 0;     // integers: the value's two's-complement bits, to be cut to the width
    long double real = 0;  // floating point: the value, to be rounded to the variable's type
};

// True when field is a valid (possibly still unfinished) number for the type; value receives
// it. An empty field, a lone "-" (signed types), "&" and "&H" or "&O" alone count as 0.
bool parse_numeric_field(const ByteString& field, uint32_t type_word, NumericValue* value);

// Writes value into storage as the type word's variable type.
void store_number(uint32_t type_word, void* storage, const NumericValue& value);
