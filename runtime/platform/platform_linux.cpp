// runtime/platform/platform_linux.cpp -- the platform of the real program on a Linux desktop:
// steady_clock and nanosleep for time, /proc for the executable, XKB for the lock keys and
// SDL2's message box for dialogs, SDL2 loaded only when the first box is shown. Every function
// may be called from any thread.
//
// Limits, stated honestly:
// - Dialogs are not system-modal. SDL's box can only be parented to an SDL_Window, and the
//   program window belongs to the other toolkit; wrapping it would start SDL's video subsystem
//   on a second X connection that selects input on our window and is never read. Instead, once
//   a box with an owner appears, it is made a transient of the owner through X11, so the window
//   manager keeps it above the program window, also in full screen.
// - Yes/No questions are shown one after the other; an OK box (a critical error, an alert)
//   never waits for them.

#include "runtime/platform/platform.h"

#include <SDL2/SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <linux/futex.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// ---- SDL, loaded on first use ----------------------------------------------------------------
// SDL is here only for its message box, and most runs never show one. Linked, it would map
// itself and the forty or so libraries it needs (sound, D-Bus, codecs) into every run; opened
// the first time a box is due, it costs memory only in the runs that show one. Only the types
// and constants come from its headers; the one function used is looked up by name.
using ShowMessageBoxFunction = decltype(&SDL_ShowMessageBox);

std::once_flag sdl_once;
ShowMessageBoxFunction sdl_show_message_box = nullptr;  // written once, under sdl_once

// The message box, or nullptr when SDL cannot be loaded; then the reason goes to standard
// error once, and every box falls back to its text there.
ShowMessageBoxFunction load_sdl()
{
    std::call_once(sdl_once, [] {
        // The soname, not libSDL2.so: that name exists only where the development files are.
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        void* symbol = library != nullptr ? dlsym(library, "SDL_ShowMessageBox") : nullptr;
        if (symbol == nullptr) {
            const char* reason = dlerror();
            std::fprintf(stderr, "%s: cannot show dialogs: %s\n", program_invocation_short_name,
                         reason != nullptr ? reason : "no SDL_ShowMessageBox in SDL2");
            std::fflush(stderr);
            if (library != nullptr) dlclose(library);
            return;
        }
        // Never closed: a box may be shown at any time until the program ends.
        sdl_show_message_box = reinterpret_cast<ShowMessageBoxFunction>(symbol);
    });
    return sdl_show_message_box;
}

// ---- dialogs outlive nothing ---------------------------------------------------------------
// On X11, SDL shows its message box from a forked child process and waits for it. If the
// program ends while a box is open (a close on another thread, a critical error), that child
// would keep the box on screen with nobody to answer. A fork handler makes every child forked
// while this thread shows a dialog die together with the thread that forked it.

// Set only while the box is shown. A forked child is a copy of the forking thread, so in
// the child this tells whether the fork came from a dialog.
thread_local bool forking_for_dialog = false;
std::atomic<pid_t> dialog_parent_pid{0};

// Runs in the child right after fork: only async-signal-safe calls here.
void on_fork_child()
{
    if (!forking_for_dialog) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the death signal was armed.
    if (getppid() != dialog_parent_pid.load()) raise(SIGKILL);
}

std::once_flag fork_guard_once;

void install_fork_guard()
{
    std::call_once(fork_guard_once, [] { pthread_atfork(nullptr, nullptr, on_fork_child); });
}

// One question at a time: a second Yes/No box waits until the first is answered. OK boxes do
// not wait, since a critical error must be shown at once; SDL draws each box in a process of
// its own, so two boxes share nothing but the caller's brief set-up.
std::mutex question_mutex;

enum ButtonId { BUTTON_OK = 1, BUTTON_YES = 2, BUTTON_NO = 3 };

// Shows one box; false when none could be shown. *button_id is -1 when the box was closed
// without pressing a button (the window manager's close).
bool show_sdl_box(const std::string& text, const std::string& caption,
                  platform::DialogButtons buttons, int* button_id)
{
    const SDL_MessageBoxButtonData ok_buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
         BUTTON_OK, "OK"},
    };
    // Escape answers nothing: a question has only its two answers, and ending the program is
    // not what a stray Escape should do.
    const SDL_MessageBoxButtonData yes_no_buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, BUTTON_YES, "Yes"},
        {0, BUTTON_NO, "No"},
    };
    const ShowMessageBoxFunction show_message_box = load_sdl();
    if (show_message_box == nullptr) return false;

    const bool yes_no = buttons == platform::DialogButtons::YES_NO;
    SDL_MessageBoxData box{};
    box.flags = (yes_no ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION) |
                SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = nullptr;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = yes_no ? 2 : 1;
    box.buttons = yes_no ? yes_no_buttons : ok_buttons;
    box.colorScheme = nullptr;

    dialog_parent_pid = getpid();
    forking_for_dialog = true;
    const int result = show_message_box(&box, button_id);
    forking_for_dialog = false;
    return result == 0;
}

// ---- boxes above their owner ----------------------------------------------------------------
// SDL's box is a top-level window of its own process, titled with the caption. While it is
// open, a watcher with its own connection looks for it and makes it a transient of the owner,
// so the window manager stacks it above the program window, also when that is full screen.
class BoxOwnerWatch {
  public:
    BoxOwnerWatch(uintptr_t owner, std::string caption)
        : owner_(static_cast<xcb_window_t>(owner)), caption_(std::move(caption))
    {
        if (owner_ != 0) thread_ = std::thread([this] { watch(); });
    }
    ~BoxOwnerWatch()
    {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    BoxOwnerWatch(const BoxOwnerWatch&) = delete;
    BoxOwnerWatch& operator=(const BoxOwnerWatch&) = delete;

  private:
    // XCB rather than Xlib: a window that vanishes between two requests gives an error reply
    // here, where Xlib would call the process-wide error handler.
    void watch()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            const xcb_window_t root =
                xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            // Watched until the box closes: a hint set once was seen missing later under
            // some window managers, so a box that has lost it gets it again.
            xcb_window_t box = XCB_NONE;
            while (!done_) {
                if (box == XCB_NONE) box = find_box(connection, root);
                if (box != XCB_NONE && !has_owner(connection, box)) {
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, box,
                                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner_);
                    // A raise request lets the window manager restack it at once.
                    const uint32_t above = XCB_STACK_MODE_ABOVE;
                    xcb_configure_window(connection, box, XCB_CONFIG_WINDOW_STACK_MODE, &above);
                    xcb_flush(connection);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        xcb_disconnect(connection);
    }

    // Whether the box names the owner as the window it belongs to. A box that is gone reads
    // as having it, so nothing is sent to a window id that may be reused.
    bool has_owner(xcb_connection_t* connection, xcb_window_t box) const
    {
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection, 0, box, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        if (reply == nullptr) return true;
        const bool named =
            xcb_get_property_value_length(reply) == 4 &&
            *static_cast<const xcb_window_t*>(xcb_get_property_value(reply)) == owner_;
        std::free(reply);
        return named;
    }

    bool is_box(xcb_connection_t* connection, xcb_window_t window) const
    {
        if (window == owner_) return false;
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             static_cast<uint32_t>(caption_.size() + 1));
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        if (reply == nullptr) return false;
        const auto length = static_cast<size_t>(xcb_get_property_value_length(reply));
        const bool same =
            length == caption_.size() &&
            caption_.compare(0, length, static_cast<const char*>(xcb_get_property_value(reply)),
                             length) == 0;
        std::free(reply);
        return same;
    }

    std::vector<xcb_window_t> children_of(xcb_connection_t* connection, xcb_window_t window) const
    {
        xcb_query_tree_reply_t* reply =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (reply == nullptr) return {};
        const xcb_window_t* first = xcb_query_tree_children(reply);
        std::vector<xcb_window_t> children(first, first + xcb_query_tree_children_length(reply));
        std::free(reply);
        return children;
    }

    // The box, among the top-level windows or, once the window manager has framed it, inside
    // a frame: one window deep (openbox) or two (icewm).
    xcb_window_t find_box(xcb_connection_t* connection, xcb_window_t parent, int depth = 3) const
    {
        for (const xcb_window_t child : children_of(connection, parent)) {
            if (is_box(connection, child)) return child;
            if (depth > 1)
                if (const xcb_window_t box = find_box(connection, child, depth - 1);
                    box != XCB_NONE)
                    return box;
        }
        return XCB_NONE;
    }

    xcb_window_t owner_;
    std::string caption_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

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

}  // namespace

namespace platform {

int64_t now_ms()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void prepare_sleeping_thread()
{
    // The default 50 us timer slack stretches every 1 ms sleep to about 1.11 ms; the finest
    // slack brings it to about 1.06 ms, the nearest we get to a 1 ms system timer period.
    prctl(PR_SET_TIMERSLACK, 1UL);
}

void sleep_ms(int64_t ms)
{
    thread_local bool prepared = false;
    if (!prepared) {
        prepared = true;
        prepare_sleeping_thread();
    }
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

void release_memory(void* start, size_t bytes)
{
    // Only whole pages: the allocator's own bookkeeping may share the pages at either end.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + bytes) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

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

HeldKeys held_keys()
{
    const auto lock = use_lock_connection();
    const LockKeyConnection& c = lock_connection;
    HeldKeys keys;
    if (c.display == nullptr) return keys;
    char map[32] = {};
    XQueryKeymap(c.display, map);
    const auto down = [&](KeySym keysym) {
        const unsigned code = XKeysymToKeycode(c.display, keysym);
        return code != 0 && code < 256 && (map[code / 8] & (1 << (code % 8))) != 0;
    };
    keys.scroll_lock = down(XK_Scroll_Lock);
    keys.left_shift = down(XK_Shift_L);
    keys.right_shift = down(XK_Shift_R);
    keys.left_ctrl = down(XK_Control_L);
    keys.right_ctrl = down(XK_Control_R);
    keys.left_alt = down(XK_Alt_L);
    keys.right_alt = down(XK_Alt_R);
    return keys;
}

DialogAnswer show_dialog(uintptr_t owner, const std::string& text, const std::string& caption,
                         DialogButtons buttons, bool system_modal)
{
    (void)system_modal;  // see the top of the file
    install_fork_guard();

    std::unique_lock<std::mutex> question;
    if (buttons == DialogButtons::YES_NO) question = std::unique_lock(question_mutex);
    for (;;) {
        int button_id = -1;
        bool shown = false;
        {
            const BoxOwnerWatch above_owner(owner, caption);
            shown = show_sdl_box(text, caption, buttons, &button_id);
        }
        if (!shown) {
            // Nothing on screen: keep the message where someone may still read it.
            std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
            std::fflush(stderr);
            return DialogAnswer::NONE;
        }
        switch (button_id) {
        case BUTTON_OK:
            return DialogAnswer::OK;
        case BUTTON_YES:
            return DialogAnswer::YES;
        case BUTTON_NO:
            return DialogAnswer::NO;
        default:
            break;
        }
        // Closed by the window manager. A single OK box has nothing else to say; a Yes/No
        // question offers no way out but its two answers, so it comes back.
        if (buttons == DialogButtons::OK) return DialogAnswer::OK;
    }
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
