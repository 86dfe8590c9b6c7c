// How much of a window each drawing covers, from outside the program: the X server's damage
// extension reports every rectangle a client draws into the window. Used by test_damage.py to
// show that an animation draws only the small areas that change.
//
//   damage_area <window id> <seconds>   prints "drawings <n> median <pixels> largest <pixels>"
//                                       after watching for that long
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: damage_area <window id> <seconds>\n", stderr);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const double seconds = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("damage_area: cannot open the display\n", stderr);
        return 1;
    }
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        std::fputs("damage_area: the display has no damage extension\n", stderr);
        return 1;
    }
    // Every drawing reports its own rectangle, whether or not the window was damaged already.
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    // The reports of the window as it was before we watched are not drawings.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    std::vector<long> areas;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != event_base + XDamageNotify) continue;
            const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
            areas.push_back(long{notice.area.width} * notice.area.height);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()));
    }
    std::sort(areas.begin(), areas.end());
    std::printf("drawings %zu median %ld largest %ld\n", areas.size(),
                areas.empty() ? 0 : areas[areas.size() / 2], areas.empty() ? 0 : areas.back());
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
