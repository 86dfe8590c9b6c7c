// runtime/platform/wall_clock.cpp -- the wall clock and the local time of day through the C
// library, the same on the desktop and in a web page (where the C library reads the page's
// clock and time zone). The simulated platform has a wall clock of its own.
#include "runtime/platform/platform.h"

#include <ctime>

namespace platform {

int64_t wall_clock_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t wall_clock_ms()
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return -1;
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

bool local_time_of_day(int64_t seconds, int* hour, int* minute, int* second)
{
    const time_t when = static_cast<time_t>(seconds);
    tm local{};
    if (localtime_r(&when, &local) == nullptr) return false;
    *hour = local.tm_hour;
    *minute = local.tm_min;
    *second = local.tm_sec;
    return true;
}

}  // namespace platform
