// Counts how often a window is drawn, from outside the program: every picture a client puts
// into the window damages it, and the X server's damage extension reports each one. Used by
// the window tests to show that an unchanged picture is not drawn again.
//
//   draw_counter <window id> <seconds>   prints "draws <n>" after watching for that long
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: draw_counter <window id> <seconds>\n", stderr);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const double seconds = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("draw_counter: cannot open the display\n", stderr);
        return 1;
    }
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        std::fputs("draw_counter: the display has no damage extension\n", stderr);
        return 1;
    }
    // One report each time the window goes from undamaged to damaged; subtracting the damage
    // after each report makes the next drawing report again.
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    // A new damage object reports the whole viewable window at once: that is no drawing.
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    std::printf("watching\n");
    std::fflush(stdout);

    long draws = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == event_base + XDamageNotify) {
                ++draws;
                XDamageSubtract(display, damage, None, None);
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()));
    }
    std::printf("draws %ld\n", draws);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
