// Reports the moment a program's window appears and the CPU the program had used by then, for
// bench/drivers/whole_run.py. Polling from outside sees the window tens of milliseconds late, while
// the program goes on working; this watches the X server's own notices instead.
//
// Usage: window_appears TITLE. It prints "ready" once it watches the display, then reads the
// program's process id from standard input (the caller starts the program after "ready"). When
// a top-level window named TITLE is mapped, it prints "<monotonic seconds> <CPU ms>": the
// moment (CLOCK_MONOTONIC) and the CPU time of all the program's threads (from schedstat).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>

namespace {

// Nanoseconds on the CPU of every thread of the process.
long long cpu_ns(long pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    long long total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = tasks + "/" + entry->d_name + "/schedstat";
        if (FILE* file = std::fopen(path.c_str(), "r")) {
            long long run = 0;
            if (std::fscanf(file, "%lld", &run) == 1) total += run;
            std::fclose(file);
        }
    }
    closedir(dir);
    return total;
}

bool named(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    const bool match =
        XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, title) == 0;
    if (name != nullptr) XFree(name);
    return match;
}

void report(long pid)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long cpu = cpu_ns(pid);
    std::printf("%.6f %.3f\n",
                static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9,
                static_cast<double>(cpu) / 1e6);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_appears TITLE\n");
        return 2;
    }
    const char* title = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_appears: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    long pid = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        Window window = 0;
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            // Its own map is reported to whoever asks for the window's structure notices.
            window = event.xcreatewindow.window;
            XSelectInput(display, window, StructureNotifyMask);
            XSync(display, False);
            // Mapped before the selection took effect: report it now.
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, window, &attributes) == 0 ||
                attributes.map_state == IsUnmapped)
                continue;
        } else if (event.type == MapNotify) {
            window = event.xmap.window;
        } else {
            continue;
        }
        if (!named(display, window, title)) continue;
        if (pid == 0 && std::scanf("%ld", &pid) != 1) return 1;
        report(pid);
        XCloseDisplay(display);
        return 0;
    }
}
