#include "runtime/display/mouse_queue.h"

namespace {
MouseEvent slots[MOUSE_QUEUE_SLOTS];
std::atomic<int> read_index{0};   // moved only by pop_mouse_event
std::atomic<int> write_index{0};  // moved only by push_mouse_event
}  // namespace

bool push_mouse_event(const MouseEvent& event)
{
    const int write = write_index.load();
    const int next = (write + 1) % MOUSE_QUEUE_SLOTS;
    if (next == read_index.load()) return false;
    slots[write] = event;
    write_index = next;
    return true;
}

bool pop_mouse_event(MouseEvent* event)
{
    const int read = read_index.load();
    if (read == write_index.load()) return false;
    *event = slots[read];
    read_index = (read + 1) % MOUSE_QUEUE_SLOTS;
    return true;
}

void reset_mouse_queue()
{
    read_index = 0;
    write_index = 0;
}

int runtime_mouse_button(int toolkit_button)
{
    return toolkit_button >= 0 && toolkit_button <= 2 ? toolkit_button + 1 : 0;
}
