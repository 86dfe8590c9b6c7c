// runtime/text/number_text.h
// The display text of a single-precision number, as the script prints it: a sign position
// (space or "-"), at most 7 significant digits, no trailing zeros, no zero before the point,
// exponent notation for large and small magnitudes. Pure; any thread.
#pragma once

#include "runtime/base/byte_string.h"

// Never fails. Infinities give " inf" and "-inf", NaN gives " nan".
ByteString number_to_text(float value);
