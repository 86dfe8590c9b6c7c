// runtime/base/delay.h
// Pauses of the ProgramThread. Waits under 10 ms are one sleep; longer ones are cut into 9 ms
// slices with a statement check after each, so a close, the Pause key or an exit takes effect.
#pragma once

// Raises error 5 for seconds below 0 or above 2147483.647 (2^31 - 1 ms). NaN passes the range
// tests and returns at once.
void delay_seconds(double seconds);
