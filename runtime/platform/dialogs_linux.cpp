// runtime/platform/dialogs_linux.cpp -- message boxes of the real program: SDL2's message box,
// drawn by a helper process, and made a transient of the program window through X11.
//
// Why a helper process. SDL draws its X11 box in a process it forks, and a process forked from
// a threaded program may use only what is safe after fork: Xlib, the locale and stdio are not,
// if another thread held one of their locks at that moment (the box then waits for ever on a
// lock nobody will release). So the program forks once, first thing in main while it has one
// thread, and that dialog helper stays single-threaded for good: every fork made from it, or
// from the processes it forks, is safe. While a box is open there are four processes:
//
//   program ── dialog helper ── box process ── SDL's box child (the window)
//
// The helper waits for requests on a socket. Each request carries a socket of its own, over
// which a new box process reads caption, text and buttons, shows the box and writes the
// answer, so boxes of several threads never wait for each other and the calling thread is the
// only one that blocks. SDL is opened in the box process: the program and the helper never
// map it, nor the forty or so libraries it brings.
//
// Nothing outlives the program: the helper and every process forked below it arm
// PR_SET_PDEATHSIG, so when the program ends (however it ends) the helper is killed, which
// kills the box process, which kills SDL's child and with it the window. A display that goes
// away while a box is open ends the program with code 1, as every lost display does: the
// caller holds a connection of its own to the box's display for that.
//
// Limits, stated honestly:
// - Dialogs are not system-modal. SDL's box can only be parented to an SDL_Window, and the
//   program window belongs to the other toolkit; wrapping it would start SDL's video subsystem
//   on a second X connection that selects input on our window and is never read. Instead, once
//   a box with an owner appears, it is made a transient of the owner through X11, so the window
//   manager keeps it above the program window, also in full screen.
// - Yes/No questions are shown one after the other; an OK box (a critical error, an alert)
//   never waits for them.
// - A helper that has died (killed from outside) is not started again: a fork from the
//   threaded program is what it exists to avoid. Boxes then go to standard error.

#include "runtime/platform/dialogs_linux.h"
#include "runtime/platform/platform_linux.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// ---- the wire between the program and a box process ---------------------------------------------
// One request a box: BoxRequest, then caption_bytes of caption and text_bytes of text. One
// reply: BoxReply, then reason_bytes of reason. Both ends are this same executable.
struct BoxRequest {
    uint32_t yes_no;  // 1: Yes and No; 0: OK
    uint32_t caption_bytes;
    uint32_t text_bytes;
};

enum BoxOutcome : int32_t {
    BOX_ANSWERED = 1,    // the box was shown and closed; button_id says how
    BOX_NOT_SHOWN = 2,   // no box came up (no display, or the display went away)
    BOX_UNAVAILABLE = 3  // no box can be shown at all (SDL cannot be opened); the reason follows
};

struct BoxReply {
    int32_t outcome;
    int32_t button_id;  // BUTTON_*; -1: closed without a button (the window manager's close)
    uint32_t reason_bytes;
};

enum ButtonId { BUTTON_OK = 1, BUTTON_YES = 2, BUTTON_NO = 3 };

// A box holds a few lines; this only keeps a runaway text from being copied around whole.
constexpr uint32_t MAX_FIELD_BYTES = 1u << 20;

bool send_all(int socket, const void* data, size_t bytes)
{
    const char* next = static_cast<const char*>(data);
    while (bytes > 0) {
        // MSG_NOSIGNAL: a reader that has gone is an answer, not a reason to die of SIGPIPE.
        const ssize_t sent = send(socket, next, bytes, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        next += sent;
        bytes -= static_cast<size_t>(sent);
    }
    return true;
}

// False at the end of the stream or on an error before bytes arrived.
bool receive_all(int socket, void* data, size_t bytes)
{
    char* next = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t got = recv(socket, next, bytes, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        next += got;
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

bool receive_text(int socket, uint32_t bytes, std::string* text)
{
    if (bytes > MAX_FIELD_BYTES) return false;
    text->assign(bytes, '\0');
    return receive_all(socket, text->data(), bytes);
}

// ---- helpers die with their parent --------------------------------------------------------------
// In the dialog helper and below it every process has one thread, so these plain words are
// safe; the fork handler runs in the child right after fork and makes only system calls.
pid_t forking_process = 0;

void remember_forking_process() { forking_process = getpid(); }

void die_with_parent()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the signal was armed.
    if (getppid() != forking_process) raise(SIGKILL);
}

// ---- the box process: SDL's message box ---------------------------------------------------------
// SDL is here only for its message box: opened in the box process, it never costs the program
// any memory. Only the types and constants come from its headers; the one function used is
// looked up by name.
using ShowMessageBoxFunction = decltype(&SDL_ShowMessageBox);

// The message box, or nullptr with *reason set when SDL cannot be opened.
ShowMessageBoxFunction load_sdl(std::string* reason)
{
    // The soname, not libSDL2.so: that name exists only where the development files are.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    void* symbol = library != nullptr ? dlsym(library, "SDL_ShowMessageBox") : nullptr;
    if (symbol == nullptr) {
        const char* error = dlerror();
        *reason = error != nullptr ? error : "no SDL_ShowMessageBox in SDL2";
        return nullptr;
    }
    return reinterpret_cast<ShowMessageBoxFunction>(symbol);
}

// Shows one box; false when none could be shown.
bool show_sdl_box(ShowMessageBoxFunction show_message_box, const std::string& caption,
                  const std::string& text, bool yes_no, int* button_id)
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
    SDL_MessageBoxData box{};
    box.flags = (yes_no ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION) |
                SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = nullptr;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = yes_no ? 2 : 1;
    box.buttons = yes_no ? yes_no_buttons : ok_buttons;
    box.colorScheme = nullptr;
    *button_id = -1;
    return show_message_box(&box, button_id) == 0;
}

[[noreturn]] void run_box_process(int box)
{
    // The helper leaves its children to the kernel; SDL waits for its own.
    signal(SIGCHLD, SIG_DFL);

    BoxRequest request{};
    std::string caption, text;
    if (!receive_all(box, &request, sizeof request) ||
        !receive_text(box, request.caption_bytes, &caption) ||
        !receive_text(box, request.text_bytes, &text))
        _exit(0);  // the caller has gone, or sent nothing sensible: nobody to answer

    // When its X11 box cannot be shown, SDL falls back to running a dialog program found on
    // the PATH (zenity). That program's exit code cannot tell "no display" from "closed": with
    // no display at all it read as an OK, and a question came back for ever. Only SDL's own
    // X11 box answers here, so a reply always comes from a box that was on screen. /dev/null
    // is a file, so no program is ever found under it.
    setenv("PATH", "/dev/null", 1);

    BoxReply reply{};
    std::string reason;
    int button_id = -1;
    if (const ShowMessageBoxFunction show = load_sdl(&reason); show == nullptr)
        reply.outcome = BOX_UNAVAILABLE;
    else if (show_sdl_box(show, caption, text, request.yes_no != 0, &button_id))
        reply.outcome = BOX_ANSWERED;
    else
        reply.outcome = BOX_NOT_SHOWN;
    reply.button_id = button_id;
    reply.reason_bytes = static_cast<uint32_t>(reason.size());
    if (send_all(box, &reply, sizeof reply)) send_all(box, reason.data(), reason.size());
    _exit(0);
}

// ---- the dialog helper --------------------------------------------------------------------------
// A request as it crosses the request socket: one byte, with room beside it for the box's
// socket. The program sends it and the helper receives it into the same layout. The header
// points into the record, so it is built in place and never copied.
struct BoxRequestMessage {
    char byte = 'B';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};

    BoxRequestMessage()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    BoxRequestMessage(const BoxRequestMessage&) = delete;
    BoxRequestMessage& operator=(const BoxRequestMessage&) = delete;
};

// The socket a request carries, or -1 once the program has gone.
int receive_box_socket(int requests)
{
    for (;;) {
        BoxRequestMessage request;
        msghdr& message = request.message;
        const ssize_t got = recvmsg(requests, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return -1;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
                header->cmsg_len >= CMSG_LEN(sizeof(int))) {
                int box = -1;
                std::memcpy(&box, CMSG_DATA(header), sizeof box);
                return box;
            }
        }
    }
}

[[noreturn]] void run_dialog_helper(int requests, pid_t program)
{
    forking_process = program;
    die_with_parent();
    pthread_atfork(remember_forking_process, nullptr, die_with_parent);
    // Box processes are reaped by the kernel: nobody here waits for them.
    signal(SIGCHLD, SIG_IGN);
    // Ctrl+C and Ctrl+\ reach the terminal's whole process group. The helper and its boxes
    // end with the program, not on their own: should the program live on, so do its boxes.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);

    for (;;) {
        const int box = receive_box_socket(requests);
        if (box < 0) _exit(0);  // the program has ended
        const pid_t shower = fork();
        if (shower == 0) {
            close(requests);
            run_box_process(box);
        }
        // Closing it ends the caller's wait too when the fork failed: it reads "not shown".
        close(box);
    }
}

struct DialogHelper {
    int requests = -1;  // the program's end of the request socket; -1: no helper
    pid_t pid = 0;
    int start_error = 0;  // errno of a failed start; 0 with no helper: never prepared
};
DialogHelper helper;  // written once by prepare_dialogs, before any other thread exists

// ---- asking for a box, in the program -----------------------------------------------------------
struct BoxResult {
    BoxOutcome outcome = BOX_NOT_SHOWN;
    int button_id = -1;
    std::string reason;  // why no box can be shown at all; empty: only this one failed
};

std::string describe_errno(int error)
{
    char buffer[128] = {};
    return strerror_r(error, buffer, sizeof buffer);
}

bool send_box_socket(int requests, int box)
{
    BoxRequestMessage request;
    msghdr& message = request.message;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &box, sizeof box);
    for (;;) {
        const ssize_t sent = sendmsg(requests, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        return sent == 1;
    }
}

BoxResult exchange(int box, const std::string& caption, const std::string& text, bool yes_no)
{
    const std::string_view shown_caption(caption.data(),
                                         std::min<size_t>(caption.size(), MAX_FIELD_BYTES));
    const std::string_view shown_text(text.data(), std::min<size_t>(text.size(), MAX_FIELD_BYTES));
    const BoxRequest request{yes_no ? 1u : 0u, static_cast<uint32_t>(shown_caption.size()),
                             static_cast<uint32_t>(shown_text.size())};
    BoxResult result;
    BoxReply reply{};
    // A box process that ends without a reply (killed, crashed, or never started) showed
    // nothing this caller can count on.
    if (!send_all(box, &request, sizeof request) ||
        !send_all(box, shown_caption.data(), shown_caption.size()) ||
        !send_all(box, shown_text.data(), shown_text.size()) ||
        !receive_all(box, &reply, sizeof reply) ||
        !receive_text(box, reply.reason_bytes, &result.reason))
        return result;
    switch (reply.outcome) {
    case BOX_ANSWERED:
    case BOX_UNAVAILABLE:
        result.outcome = static_cast<BoxOutcome>(reply.outcome);
        break;
    default:
        result.outcome = BOX_NOT_SHOWN;
        break;
    }
    result.button_id = reply.button_id;
    return result;
}

BoxResult ask_for_box(const std::string& caption, const std::string& text, bool yes_no)
{
    BoxResult result;
    if (helper.requests < 0) {
        result.outcome = BOX_UNAVAILABLE;
        result.reason = helper.start_error != 0 ? "the dialog helper could not be started: " +
                                                      describe_errno(helper.start_error)
                                                : "dialogs were not prepared at start-up";
        return result;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return result;
    const bool sent = send_box_socket(helper.requests, ends[1]);
    close(ends[1]);
    if (!sent) {
        // Killed from outside: reap it, so no zombie stays behind until the program ends.
        waitpid(helper.pid, nullptr, WNOHANG);
        result.outcome = BOX_UNAVAILABLE;
        result.reason = "the dialog helper has ended";
    } else {
        result = exchange(ends[0], caption, text, yes_no);
    }
    close(ends[0]);
    return result;
}

// ---- boxes above their owner --------------------------------------------------------------------
// SDL's box is a top-level window of its own process, titled with the caption. While it is
// open, a watcher with its own connection finds it and makes it a transient of the owner, so
// the window manager stacks it above the program window, also when that is full screen. The
// watcher sleeps in poll until the X server announces something (a window made, a property
// changed, a window destroyed) or the box has been answered.
class BoxOwnerWatch {
  public:
    BoxOwnerWatch(uintptr_t owner, std::string caption)
        : owner_(static_cast<xcb_window_t>(owner)), caption_(std::move(caption))
    {
        if (owner_ == 0) return;
        stop_ = eventfd(0, EFD_CLOEXEC);
        if (stop_ < 0) return;  // then the box is shown without its owner
        try {
            thread_ = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
        }
    }
    ~BoxOwnerWatch()
    {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            while (write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
            }
            thread_.join();
        }
        if (stop_ >= 0) close(stop_);
    }
    BoxOwnerWatch(const BoxOwnerWatch&) = delete;
    BoxOwnerWatch& operator=(const BoxOwnerWatch&) = delete;

  private:
    // XCB rather than Xlib: a window that vanishes between two requests gives an error reply
    // here, where Xlib would call the process-wide error handler.
    void watch()
    {
        pthread_setname_np(pthread_self(), "box-owner-watch");
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) == 0) follow(connection);
        xcb_disconnect(connection);
    }

    void follow(xcb_connection_t* connection)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The news first, then a look around: a box made after the look is announced, one made
        // before it is found by it.
        select_events(connection, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        if (const xcb_window_t found = find_box(connection, root); found != XCB_NONE)
            adopt(connection, found);

        pollfd waits[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            // Replies awaited in between may have queued events without the descriptor
            // showing it, so the queue is emptied before every sleep.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                handle(connection, *event);
                std::free(event);
            }
            // A broken connection (the display has gone) stays readable for ever: waiting on
            // it again would spin. There is nothing left to watch.
            if (xcb_connection_has_error(connection) != 0 || xcb_flush(connection) <= 0) return;
            if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
            if (waits[1].revents != 0) return;
        }
    }

    void handle(xcb_connection_t* connection, const xcb_generic_event_t& event)
    {
        switch (event.response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
            if (box_ == XCB_NONE) consider(connection, created.window);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            // Watched until the box closes: a hint set once was seen missing later under
            // some window managers, so a box that loses it gets it again.
            if (changed.window == box_ && changed.atom == XCB_ATOM_WM_TRANSIENT_FOR)
                name_owner(connection);
            else if (box_ == XCB_NONE && changed.atom == XCB_ATOM_WM_NAME &&
                     is_box(connection, changed.window))
                adopt(connection, changed.window);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (destroyed.window == box_) box_ = XCB_NONE;
            break;
        }
        default:
            // Errors about windows that went away meanwhile, and news that do not matter.
            break;
        }
    }

    static void select_events(xcb_connection_t* connection, xcb_window_t window, uint32_t mask)
    {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    }

    // A new top-level window: its name may come after it was made, so its property changes
    // are asked for before the name is read.
    void consider(xcb_connection_t* connection, xcb_window_t window)
    {
        select_events(connection, window, XCB_EVENT_MASK_PROPERTY_CHANGE);
        if (is_box(connection, window)) adopt(connection, window);
    }

    void adopt(xcb_connection_t* connection, xcb_window_t box)
    {
        box_ = box;
        // Its own destruction is announced to it, wherever the window manager has put it.
        select_events(connection, box_,
                      XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        name_owner(connection);
    }

    void name_owner(xcb_connection_t* connection)
    {
        if (has_owner(connection, box_)) return;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, box_, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &owner_);
        // A raise request lets the window manager restack it at once.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, box_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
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
    // a frame: one window deep (openbox) or two (icewm). A top-level window not (yet) named
    // like the box is followed, since SDL names its window after making it.
    xcb_window_t find_box(xcb_connection_t* connection, xcb_window_t parent, int depth = 3)
    {
        for (const xcb_window_t child : children_of(connection, parent)) {
            if (depth == 3) select_events(connection, child, XCB_EVENT_MASK_PROPERTY_CHANGE);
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
    xcb_window_t box_ = XCB_NONE;  // the watch thread's alone
    int stop_ = -1;                // eventfd: written once the box has been answered
    std::thread thread_;
};

// One question at a time: a second Yes/No box waits until the first is answered. OK boxes do
// not wait, since a critical error must be shown at once; each box has a process of its own.
std::mutex question_mutex;

// Why no box can be shown goes to standard error once; each box's text goes there every time.
std::once_flag reason_once;

}  // namespace

namespace platform {

void prepare_dialogs()
{
    if (helper.requests >= 0) return;
    // The helper dies with the thread that forks it, this initial thread, which lives as long
    // as the program (it becomes the WindowThread); it also ends when the request socket
    // closes, which the program's end does.
    int ends[2];
    // A datagram per request, so requests from several threads never mix.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        helper.start_error = errno;
        return;
    }
    const pid_t program = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        run_dialog_helper(ends[1], program);
    }
    const int fork_error = errno;
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        helper.start_error = fork_error;
        return;
    }
    helper.requests = ends[0];
    helper.pid = pid;
}

DialogAnswer show_dialog(uintptr_t owner, const std::string& text, const std::string& caption,
                         DialogButtons buttons, bool system_modal)
{
    (void)system_modal;  // see the top of the file
    const bool yes_no = buttons == DialogButtons::YES_NO;
    std::unique_lock<std::mutex> question;
    if (yes_no) question = std::unique_lock(question_mutex);
    for (;;) {
        // The display the box goes to, held while the box is open. Should the display go away
        // meanwhile, this connection sees it like every other one of the process, and the
        // process ends with code 1 saying so: not with the box's text on standard error, nor
        // with whatever the caller would have done next with no answer (a critical error's
        // box ends the program with code 0).
        Display* display = XOpenDisplay(nullptr);
        BoxResult result;
        if (display != nullptr) {
            guard_display_connection(display);
            {
                const BoxOwnerWatch above_owner(owner, caption);
                result = ask_for_box(caption, text, yes_no);
            }
            // A round trip: returns at once while the display is there, and does not return
            // when it has gone.
            if (result.outcome != BOX_ANSWERED) XSync(display, False);
            XCloseDisplay(display);
        }
        if (result.outcome != BOX_ANSWERED) {
            if (!result.reason.empty()) {
                std::call_once(reason_once, [&result] {
                    std::fprintf(stderr, "%s: cannot show dialogs: %s\n",
                                 program_invocation_short_name, result.reason.c_str());
                });
            }
            // Nothing on screen: keep the message where someone may still read it.
            std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
            std::fflush(stderr);
            return DialogAnswer::NONE;
        }
        switch (result.button_id) {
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
        if (!yes_no) return DialogAnswer::OK;
    }
}

}  // namespace platform
