/*
 * Passes mouse events between threads through a ring in which each side stores only its own index.
 */
#include "runtime/display/mouse_queue.h"

#include "runtime/display/display_state.h"

bool push_mouse_event(const MouseEvent& event)
{
    MouseQueue& queue = display_state.mouse_queue;
    const int write = queue.write_index.load();
    const int next = (write + 1) % MOUSE_QUEUE_SLOTS;
    if (next == queue.read_index.load()) return false;
    queue.slots[write] = event;
    // Stored after the slot is filled, so the reader cannot take a half-written event.
    queue.write_index = next;
    return true;
}

bool pop_mouse_event(MouseEvent* event)
{
    MouseQueue& queue = display_state.mouse_queue;
    const int read = queue.read_index.load();
    if (read == queue.write_index.load()) return false;
    *event = queue.slots[read];
    // Advanced only after the copy, because the writer may then refill the slot; 63 wraps to 0.
    queue.read_index = (read + 1) % MOUSE_QUEUE_SLOTS;
    return true;
}

int runtime_mouse_button(int toolkit_button)
{
    return toolkit_button >= 0 && toolkit_button <= 2 ? toolkit_button + 1 : 0;
}
