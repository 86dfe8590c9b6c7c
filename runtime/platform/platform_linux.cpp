// runtime/platform/platform_linux.cpp -- the platform of the real program on a Linux desktop:
// steady_clock and nanosleep for time, /proc for the executable and XKB for the lock keys.
// Message boxes live in dialogs_linux.cpp, the process's first steps in display_connection.cpp.
// Every function may be called from any thread.

#include "runtime/platform/platform_linux.h"
#include "runtime/platform/tracked_keys_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <linux/futex.h>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// ---- lock keys -----------------------------------------------------------------------------
// A connection of our own, so no other thread's X traffic is touched. Opened once, on first
// use; without a display every lock reads as off.
struct LockKeyConnection {
    std::mutex mutex;
    bool opened = false;
    Display* display = nullptr;
    Atom caps_name = None;
    Atom num_name = None;
    Atom scroll_name = None;
    // Where the keymap keeps each named indicator, looked up once: then one request reads all
    // three states. -1: the keymap names no such indicator.
    int caps_index = -1;
    int num_index = -1;
    int scroll_index = -1;
    // The indicators' states as the server last announced them. The server sends a change
    // as it happens, so a look costs no round trip: read every 32 ms, a question and its
    // answer each time would wake the thread twice and keep the server busy for nothing.
    unsigned indicators = 0;
    int xkb_event_base = 0;
};
LockKeyConnection lock_connection;

void open_lock_connection(LockKeyConnection& c)
{
    c.opened = true;
    int opcode = 0, event = 0, error = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    c.display = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &opcode);
    if (c.display == nullptr) return;
    platform::guard_display_connection(c.display);
    c.xkb_event_base = event;
    c.caps_name = XInternAtom(c.display, "Caps Lock", False);
    c.num_name = XInternAtom(c.display, "Num Lock", False);
    c.scroll_name = XInternAtom(c.display, "Scroll Lock", False);
    for (auto [name, index] :
         {std::pair{c.caps_name, &c.caps_index}, std::pair{c.num_name, &c.num_index},
          std::pair{c.scroll_name, &c.scroll_index}}) {
        int found_at = -1;
        if (XkbGetNamedIndicator(c.display, name, &found_at, nullptr, nullptr, nullptr) &&
            found_at >= 0 && found_at < 32)
            *index = found_at;
    }
    // Ask for the changes before reading the state: a change in between is then announced
    // too, and never lost.
    XkbSelectEventDetails(c.display, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                          XkbAllIndicatorsMask);
    XkbGetIndicatorState(c.display, XkbUseCoreKbd, &c.indicators);
}

// Takes in the indicator changes that have arrived, without waiting for any.
void read_indicator_changes(LockKeyConnection& c)
{
    while (XEventsQueued(c.display, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (event.type != c.xkb_event_base) continue;
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbIndicatorStateNotify) c.indicators = xkb.indicators.state;
    }
}

// Locks the keyboard connection and opens it on first use; the caller reads c.display while
// it holds the returned lock (null: no display).
std::unique_lock<std::mutex> use_lock_connection()
{
    std::unique_lock lock(lock_connection.mutex);
    if (!lock_connection.opened) open_lock_connection(lock_connection);
    return lock;
}

// The locked modifier bound to keysym (Caps_Lock, Num_Lock): used when a keymap names no
// indicator for the key.
bool modifier_locked(Display* display, KeySym keysym)
{
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    const unsigned mask = XkbKeysymToModifiers(display, keysym);
    return mask != 0 && (state.locked_mods & mask) == mask;
}

// Once per thread, at its first sleep or wait: the default 50 us timer slack stretches every
// 1 ms sleep by a tenth; the finest slack brings it as near to a 1 ms system timer period as
// we get (bench/README.md has the figures of sleep_probe).
void prepare_sleeping_thread()
{
    thread_local bool prepared = false;
    if (prepared) return;
    prepared = true;
    prctl(PR_SET_TIMERSLACK, 1UL);
}

}  // namespace

namespace platform {

int64_t now_ms()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void sleep_ms(int64_t ms)
{
    prepare_sleeping_thread();
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    // A signal handler interrupts the sleep; the rest of it is still owed.
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

// The futex system call waits on the word's own address: the atomic must be the bare word.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, int64_t timeout_ms)
{
    prepare_sleeping_thread();
    if (timeout_ms < 1) timeout_ms = 1;
    const timespec timeout{static_cast<time_t>(timeout_ms / 1000),
                           static_cast<long>(timeout_ms % 1000) * 1'000'000};
    // The kernel sleeps only while the word still holds seen, checked under its own lock, so
    // a change made after our caller looked is never slept through. A signal, a timeout or a
    // change all end it alike: the caller looks again.
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &timeout,
            nullptr, 0);
}

void wake_waiters(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}

void start_thread(void (*body)()) { std::thread(body).detach(); }

void release_memory(void* start, size_t bytes)
{
    // Only whole pages: the allocator's own bookkeeping may share the pages at either end.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + bytes) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

std::string executable_path()
{
    // readlink does not say how long the link is: grow until the result fits with room left.
    for (size_t size = 256; size <= (size_t{1} << 20); size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
    }
    return {};
}

bool change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

LockKeys lock_keys()
{
    const auto lock = use_lock_connection();
    LockKeyConnection& c = lock_connection;
    LockKeys keys;
    if (c.display == nullptr) return keys;
    read_indicator_changes(c);
    const unsigned indicators = c.indicators;
    const auto lit = [&](int index) { return index >= 0 && ((indicators >> index) & 1) != 0; };
    keys.caps = c.caps_index >= 0 ? lit(c.caps_index) : modifier_locked(c.display, XK_Caps_Lock);
    keys.num = c.num_index >= 0 ? lit(c.num_index) : modifier_locked(c.display, XK_Num_Lock);
    keys.scroll = lit(c.scroll_index);
    return keys;
}

HeldKeys held_keys_in_map(Display* display, const char (&map)[32])
{
    HeldKeys keys;
    for (size_t i = 0; i < TRACKED_KEY_COUNT; ++i) {
        const unsigned code = XKeysymToKeycode(display, TRACKED_KEY_SYMBOLS[i]);
        keys.down[i] = code != 0 && code < 256 && (map[code / 8] & (1 << (code % 8))) != 0;
    }
    return keys;
}

HeldKeys held_keys()
{
    const auto lock = use_lock_connection();
    const LockKeyConnection& c = lock_connection;
    if (c.display == nullptr) return {};
    char map[32] = {};
    XQueryKeymap(c.display, map);
    return held_keys_in_map(c.display, map);
}

void exit_process(int code)
{
    // _exit, not exit: exit runs static destructors and atexit handlers while the WindowThread
    // may still be inside the toolkit or the GL driver, which can crash the process at the very
    // end and turn code 0 into a signal.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

}  // namespace platform
