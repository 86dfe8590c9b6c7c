// The WindowThread's wake-up: an eventfd that its event loop polls beside the X connection,
// so that it can sleep for as long as nothing happens instead of waking on a timer.
#include "runtime/platform/platform_linux.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

int wake_descriptor()
{
    // Made once, by whichever thread comes first; non-blocking, so a wake-up never waits and
    // clearing stops when it is empty.
    static const int descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return descriptor;
}

}  // namespace

namespace platform {

void wake_window()
{
    const int descriptor = wake_descriptor();
    if (descriptor < 0) return;
    const uint64_t one = 1;
    // Only a full counter refuses, and that is a wake-up still pending.
    while (write(descriptor, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

int window_wake_descriptor() { return wake_descriptor(); }

void clear_window_wake()
{
    const int descriptor = wake_descriptor();
    if (descriptor < 0) return;
    uint64_t count = 0;
    while (read(descriptor, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
