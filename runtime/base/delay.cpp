#include "runtime/base/delay.h"

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/base/statement.h"
#include "runtime/platform/platform.h"

#include <cstdint>

void delay_seconds(double seconds)
{
    // The start is read before any test, so the wait counts from the call.
    double start = static_cast<double>(clock_ms());
    if (error_pending()) return;
    if (seconds < 0 || seconds > 2147483.647) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    const double wait = seconds * 1000;
    double previous = start;
    for (;;) {
        const double now = static_cast<double>(clock_ms());
        const double elapsed = now - start;
        // A clock that went backwards: shift the start so the time already waited still
        // counts; this pass keeps its (negative) elapsed value.
        if (elapsed < 0) start = now - (previous - start);
        if (!(wait > elapsed)) return;  // also ends a NaN wait
        int64_t remaining = static_cast<int64_t>(wait - elapsed);
        if (remaining == 0) remaining = 1;
        if (remaining <= 9) {
            platform::sleep_ms(remaining);
            return;
        }
        platform::sleep_ms(9);
        statement_check(0, 0, nullptr);
        previous = now;
    }
}
