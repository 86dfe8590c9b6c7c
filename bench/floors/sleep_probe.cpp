// Prints the median length of a 1 ms sleep, in milliseconds, measured with the program's own
// sleep and timer settings: the floor the animation's pace is compared with.
#include "runtime/platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    std::vector<double> lengths;
    for (int i = 0; i < 2000; ++i) {
        const auto start = std::chrono::steady_clock::now();
        platform::sleep_ms(1);
        const auto end = std::chrono::steady_clock::now();
        lengths.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::nth_element(lengths.begin(), lengths.begin() + 1000, lengths.end());
    std::printf("%.4f\n", lengths[1000]);
    return 0;
}
