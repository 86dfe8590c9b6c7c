// runtime/base/flags.h
// Shared control flags, polled without a mutex. Every one is a std::atomic: a plain shared int
// would be a data race, and the thread-sanitizer build would fail. Comments say writer -> reader.
// The display's words live in DisplayFlags (runtime/base/display_flags.h).
#pragma once

#include <atomic>
#include <cstdint>

struct ControlFlags {
    std::atomic<int> display_loop_started{0};  // start-up -> set_screen_mode (hand-over needed)
    std::atomic<int> event_pending{0};         // raise_error, Pause, exit sequence -> ProgramThread
    // The two requests for the end: written only by request_program_end.
    std::atomic<uint8_t> stop_requested{0};  // dialogs, end_program, keys -> MainLoopThread
    // MainLoopThread -> ProgramThread, TimerThread. A whole word, so that the TimerThread
    // sleeps on it through the platform (a waiting std::atomic polls on some platforms).
    std::atomic<uint32_t> exit_requested{0};
    // PAUSED_BY_KEY: Pause key -> statement_check, presentation (is_paused); other bits are
    // left as they are
    std::atomic<uint8_t> paused{0};
    std::atomic<int> close_requests{0};  // bit 0: window closed or gone -> MainLoopThread
    // ThreadReport bits: the ProgramThread, the TimerThread -> the exit sequence
    std::atomic<int> threads_ended{0};
    std::atomic<uintptr_t> window_owner{0};  // WindowThread -> dialogs (native window id)
    std::atomic<int> held_keys_check{0};     // MainLoopThread lock pass -> WindowThread
};

extern ControlFlags control_flags;

// The bit of ControlFlags::paused that the Pause key sets and the next key clears.
constexpr uint8_t PAUSED_BY_KEY = 1;

// Whether the program is paused: statements wait, and the window keeps its picture.
inline bool is_paused() { return (control_flags.paused.load() & PAUSED_BY_KEY) != 0; }

// The threads that report in to the exit sequence before it ends the process, as bits of
// ControlFlags::threads_ended: one word, so each report is one fetch_or that no other can undo.
enum class ThreadReport : int {
    PROGRAM_THREAD = 1,  // parked (park_program_thread)
    TIMER_THREAD = 2,    // left its loop
};

inline void report_thread_ended(ThreadReport thread)
{
    control_flags.threads_ended.fetch_or(static_cast<int>(thread));
}
inline bool thread_reported(ThreadReport thread)
{
    return (control_flags.threads_ended.load() & static_cast<int>(thread)) != 0;
}
inline bool all_threads_reported()
{
    constexpr int ALL = static_cast<int>(ThreadReport::PROGRAM_THREAD) |
                        static_cast<int>(ThreadReport::TIMER_THREAD);
    return control_flags.threads_ended.load() == ALL;
}

// What asks for the end: the program itself (the final key, No in an error box, Ctrl+Break,
// Alt+F4) or the window (its close button, the window destroyed).
enum class EndRequest { STOP, CLOSE };

// The one way to ask for the end, from any thread: sets the request and wakes the
// MainLoopThread at once, which then runs the exit sequence. Asking again, or while the exit
// sequence runs, changes nothing. Safe inside an X event hook that holds Xlib's lock: it makes
// no call into Xlib, only an atomic write and a wake-up.
void request_program_end(EndRequest request);

// Puts every flag back to its start value (tests run many programs in one process).
void reset_control_flags();
