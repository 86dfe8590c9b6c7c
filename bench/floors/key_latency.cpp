// Key to screen, for bench/drivers/whole_run.py: types keys into a window through the X test
// extension, as the keyboard would, and measures each time until the X server reports the first
// drawing into that window (the damage extension). The window must have the input focus.
//
// Usage: key_latency WINDOW COUNT. Types 'a' and BackSpace in turn, so that every key changes
// a line being typed, COUNT keys in all; before each one it waits until nothing has been drawn
// for a while, so each key is measured alone. Prints one line per key: the milliseconds from
// the key's press to the first damage report, or "none" when nothing was drawn within 2 s.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto QUIET = std::chrono::milliseconds(150);  // no drawing for this long: settled
constexpr auto NO_DRAWING = std::chrono::seconds(2);    // a key that drew nothing

struct Watch {
    Display* display = nullptr;
    Damage damage = 0;
    int damage_event = 0;
};

// Waits until a damage report arrives or until the deadline; true when one arrived. Every
// report is taken off the queue and the damage subtracted, so the next drawing reports again.
bool damage_before(Watch& watch, Clock::time_point deadline)
{
    for (;;) {
        bool damaged = false;
        while (XPending(watch.display) > 0) {
            XEvent event;
            XNextEvent(watch.display, &event);
            if (event.type == watch.damage_event + XDamageNotify) damaged = true;
        }
        if (damaged) {
            XDamageSubtract(watch.display, watch.damage, None, None);
            XFlush(watch.display);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{ConnectionNumber(watch.display), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()) + 1);
    }
}

void wait_until_quiet(Watch& watch)
{
    while (damage_before(watch, Clock::now() + QUIET)) {
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: key_latency WINDOW COUNT\n", stderr);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int count = std::atoi(argv[2]);
    Watch watch;
    watch.display = XOpenDisplay(nullptr);
    if (watch.display == nullptr) {
        std::fputs("key_latency: cannot open the display\n", stderr);
        return 1;
    }
    int error_base = 0, major = 0, minor = 0, test_event = 0;
    if (!XTestQueryExtension(watch.display, &test_event, &error_base, &major, &minor) ||
        !XDamageQueryExtension(watch.display, &watch.damage_event, &error_base)) {
        std::fputs("key_latency: the display lacks the test or the damage extension\n", stderr);
        return 1;
    }
    watch.damage = XDamageCreate(watch.display, window, XDamageReportNonEmpty);
    const KeyCode keys[2] = {XKeysymToKeycode(watch.display, XK_a),
                             XKeysymToKeycode(watch.display, XK_BackSpace)};
    for (int i = 0; i < count; ++i) {
        wait_until_quiet(watch);
        const KeyCode key = keys[i % 2];
        const auto pressed = Clock::now();
        XTestFakeKeyEvent(watch.display, key, True, CurrentTime);
        XTestFakeKeyEvent(watch.display, key, False, CurrentTime);
        XFlush(watch.display);
        if (damage_before(watch, pressed + NO_DRAWING)) {
            const std::chrono::duration<double, std::milli> took = Clock::now() - pressed;
            std::printf("%.3f\n", took.count());
        } else {
            std::printf("none\n");
        }
        std::fflush(stdout);
    }
    XDamageDestroy(watch.display, watch.damage);
    XCloseDisplay(watch.display);
    return 0;
}
