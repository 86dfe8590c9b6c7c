// runtime/platform/platform_web_tasks.cpp -- the page's platform where it has no threads (a page
// that is not cross-origin isolated: a static host, a frame on another site's page, a file).
// Each of the program's threads is a task with a stack of its own (an Asyncify fiber), and a
// scheduler runs the tasks one at a time on the page's main thread: a task runs until it sleeps,
// yields or waits, then the scheduler runs the next one that may go on, and when none may, gives
// the page its turn (its events, its animation frames) until the earliest task is due or the
// page wakes one. "Turn" means only that here: the page's time between the tasks' runs.
// Nothing here blocks the page: a sleeping task is a timer.
//
// The page's timers are clamped: a timer set from a timer fires after 4 ms at the soonest, and
// about once a second in a hidden tab. A task's 1 ms pauses therefore add up to a deadline
// instead of being slept one by one: the task goes on while it is behind its deadline, and
// sleeps once it is ahead of the clock by a timer's slack. The deadline is where a desktop
// thread would be, which sleeps each pause after the work before it: the time the task runs
// between its pauses adds to it, and a timer's lateness does not. After a stall (a hidden tab, a
// busy machine) it goes on at its pace from where it is, without racing to catch up.

#include "runtime/platform/platform_web.h"

#include <emscripten/emscripten.h>
#include <emscripten/fiber.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// platform_web_tasks.js
extern "C" {
void web_start_tasks();
void web_idle(double ms);
void web_kick();
}
// platform_web.js
extern "C" void web_end_program(int code);

namespace {

// A task's C stack (what a worker of the threaded build gets) and the room where its calls are
// kept while it waits (locals and return points of every call in flight: tens of bytes each).
constexpr size_t TASK_STACK_BYTES = 256 * 1024;
constexpr size_t TASK_SAVED_CALLS_BYTES = 64 * 1024;
// The program's threads (the ProgramThread, the TimerThread and the MainLoopThread), and room
// for one more.
constexpr int MAX_TASKS = 4;
// How far ahead of the clock a task's deadline must be before it sleeps: a timer set from a
// timer fires this late at the soonest.
constexpr double TIMER_SLACK_MS = 4;
// A deadline this far behind the clock means a stall, not a late timer: the task goes on at
// its pace from now.
constexpr double STALL_MS = 30;
// The longest the tasks run before the page gets a turn, as long as one of them may go on: a
// page whose events wait longer feels stuck.
constexpr double PAGE_TURN_MS = 16;

// A task's stack must be as aligned as WebAssembly's own (16 bytes): the compiler lays out
// 16-byte values (long double) on that promise, and on a stack aligned to 8 only, formatted
// numbers came out with wrong exponents.
struct alignas(16) TaskMemory {
    char stack[TASK_STACK_BYTES];
    char saved_calls[TASK_SAVED_CALLS_BYTES];
};
TaskMemory task_memory[MAX_TASKS];

struct Task {
    emscripten_fiber_t fiber{};
    void (*body)() = nullptr;
    // What the task waits for: a wake_waiters on word (null: none), or the clock to reach
    // wake_at_ms, whichever comes first. As with a thread's wait, a change of the word alone
    // does not end it: writers that need the waiter wake it, and those that do not (the page
    // written while frame production waits out its period) cost it nothing.
    const std::atomic<uint32_t>* word = nullptr;
    bool woken = false;
    double wake_at_ms = 0;
    // Where a thread that sleeps each pause as it comes would be now: its pauses and the time
    // it ran between them add up here; the task sleeps while it is ahead of the clock.
    double paced_until_ms = 0;
    // When the scheduler last resumed the task: from here it runs, and that time counts.
    double resumed_ms = 0;
};

struct Scheduler {
    Task tasks[MAX_TASKS];
    int count = 0;
    int current = -1;  // the task running now; -1: the page's own code (start-up, events)
    int last_run = -1;
    emscripten_fiber_t fiber{};  // the scheduler's own context
    alignas(16) char saved_calls[4096] = {};
    double page_turn_ms = 0;  // when the page last had its turn
    bool started = false;
    bool ended = false;
    int exit_code = 0;
};
Scheduler scheduler;

bool may_go_on(const Task& task, double now) { return task.woken || now >= task.wake_at_ms; }

// Switches to the scheduler; returns when the scheduler runs this task again.
void switch_to_scheduler()
{
    Task& task = scheduler.tasks[scheduler.current];
    emscripten_fiber_swap(&task.fiber, &scheduler.fiber);
    task.resumed_ms = emscripten_get_now();
}

// Whether another task may go on now, or the page is owed its turn: then a task that could go on
// itself switches anyway.
bool switch_due(double now)
{
    if (now - scheduler.page_turn_ms >= PAGE_TURN_MS) return true;
    for (int i = 0; i < scheduler.count; ++i)
        if (i != scheduler.current && may_go_on(scheduler.tasks[i], now)) return true;
    return false;
}

// The task waits for a wake_waiters on word (none when null) or for the clock to reach
// wake_at_ms (0: it may go on at once, once the others that may go on have run).
void wait_until(Task& task, const std::atomic<uint32_t>* word, double wake_at_ms)
{
    task.word = word;
    task.woken = false;
    task.wake_at_ms = wake_at_ms;
    switch_to_scheduler();
    task.word = nullptr;
    task.woken = false;
}

void yield_task(double now)
{
    if (switch_due(now)) wait_until(scheduler.tasks[scheduler.current], nullptr, 0);
}

void run_task(void* index)
{
    Task& task = scheduler.tasks[reinterpret_cast<intptr_t>(index)];
    task.body();
    // A body that returns never runs again.
    task.word = nullptr;
    task.wake_at_ms = INFINITY;
    for (;;)
        switch_to_scheduler();
}

// The next task that may go on, after the one that ran last; -1 when none may.
int next_task(double now)
{
    for (int step = 1; step <= scheduler.count; ++step) {
        const int i = (scheduler.last_run + step) % scheduler.count;
        if (may_go_on(scheduler.tasks[i], now)) return i;
    }
    return -1;
}

double earliest_wake_ms()
{
    double earliest = INFINITY;
    for (int i = 0; i < scheduler.count; ++i)
        earliest = std::min(earliest, scheduler.tasks[i].wake_at_ms);
    return earliest;
}

}  // namespace

extern "C" {

// The scheduler: called once by the page (web_start_tasks) after start-up has returned, and
// runs for as long as the program does, the page's turns included (web_idle).
EMSCRIPTEN_KEEPALIVE void web_run_tasks()
{
    emscripten_fiber_init_from_current_context(&scheduler.fiber, scheduler.saved_calls,
                                               sizeof scheduler.saved_calls);
    scheduler.page_turn_ms = emscripten_get_now();
    for (;;) {
        if (scheduler.ended) {
            // The tasks stay where they are, never run again; the page shows the end.
            web_end_program(scheduler.exit_code);
            return;
        }
        const double now = emscripten_get_now();
        const int next = next_task(now);
        if (next >= 0 && now - scheduler.page_turn_ms < PAGE_TURN_MS) {
            Task& task = scheduler.tasks[next];
            scheduler.current = next;
            scheduler.last_run = next;
            emscripten_fiber_swap(&scheduler.fiber, &task.fiber);
            scheduler.current = -1;
            continue;
        }
        // The page's turn: until the earliest task is due (at once when one may go on), or the
        // page wakes one (web_kick).
        const double until = next >= 0 ? now : earliest_wake_ms();
        web_idle(std::isfinite(until) ? std::max(0.0, until - now) : -1);
        scheduler.page_turn_ms = emscripten_get_now();
    }
}

}  // extern "C"

namespace platform {

void start_thread(void (*body)())
{
    if (scheduler.count == MAX_TASKS) {
        // A thread that never starts would leave the others waiting for it for ever: the page
        // says the program stopped instead.
        std::fprintf(stderr, "no room for another task: at most %d\n", MAX_TASKS);
        std::abort();
    }
    const int index = scheduler.count++;
    Task& task = scheduler.tasks[index];
    task.body = body;
    TaskMemory& memory = task_memory[index];
    emscripten_fiber_init(&task.fiber, run_task, reinterpret_cast<void*>(intptr_t{index}),
                          memory.stack, TASK_STACK_BYTES, memory.saved_calls,
                          TASK_SAVED_CALLS_BYTES);
    task.wake_at_ms = 0;
    task.paced_until_ms = emscripten_get_now();
    task.resumed_ms = task.paced_until_ms;
    if (!scheduler.started) {
        scheduler.started = true;
        web_start_tasks();
    }
}

void sleep_ms(int64_t ms)
{
    const double now = emscripten_get_now();
    if (scheduler.current < 0) {
        // Start-up, before the tasks: the page waits with it (nothing is shown yet). The
        // page's own events never sleep.
        if (!scheduler.started && ms > 0) emscripten_sleep(static_cast<unsigned>(ms));
        return;
    }
    Task& task = scheduler.tasks[scheduler.current];
    if (ms <= 0) {
        yield_task(now);
        return;
    }
    // A desktop thread owes its pause after its work: the time run since the task was last
    // resumed comes first. Time spent away (other tasks, the page) is not the task's.
    task.paced_until_ms += now - task.resumed_ms;
    task.resumed_ms = now;
    if (task.paced_until_ms < now - STALL_MS) task.paced_until_ms = now;
    task.paced_until_ms += static_cast<double>(ms);
    if (task.paced_until_ms - now < TIMER_SLACK_MS) {
        yield_task(now);
        return;
    }
    wait_until(task, nullptr, task.paced_until_ms);
}

void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, int64_t timeout_ms)
{
    if (scheduler.current < 0 || word.load() != seen) return;
    Task& task = scheduler.tasks[scheduler.current];
    if (timeout_ms < 1) timeout_ms = 1;
    wait_until(task, &word, emscripten_get_now() + static_cast<double>(timeout_ms));
}

void wake_waiters(std::atomic<uint32_t>& word)
{
    bool woke = false;
    for (int i = 0; i < scheduler.count; ++i) {
        Task& task = scheduler.tasks[i];
        if (task.word == &word && !task.woken) {
            task.woken = true;
            woke = true;
        }
    }
    // A page having its turn ends it, so that the task goes on.
    if (woke && scheduler.current < 0) web_kick();
}

// A task waits for a dialog's answer like for any change; the page's own code never does.
bool may_wait_here() { return scheduler.current >= 0; }

void exit_process(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    scheduler.ended = true;
    scheduler.exit_code = code;
    if (scheduler.current >= 0) {
        for (;;)
            switch_to_scheduler();
    }
    // Before the tasks: nothing else runs, the page shows the end at once.
    web_end_program(code);
    emscripten_exit_with_live_runtime();
    __builtin_unreachable();
}

}  // namespace platform
