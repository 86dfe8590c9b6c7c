// runtime/display/mouse_queue.h
// The mouse event queue: presses, releases, wheel steps and motion in frame pixels. The
// WindowThread's mouse callbacks write it; a reader on any one other thread may take events
// (this program never does). Single producer, single consumer, no lock.
#pragma once

#include <atomic>
#include <cstdint>

enum class MouseEventKind { PRESS, RELEASE, MOVE };

struct MouseEvent {
    MouseEventKind kind = MouseEventKind::MOVE;
    int button = 0;  // 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down; 0 for motion
    int x = 0;       // frame pixels, clamped to the picture
    int y = 0;
    bool inside = false;  // the pointer was over the picture, not over a bar or past its edge
};

// One slot always stays empty so that read == write can only mean "empty".
constexpr int MOUSE_QUEUE_SLOTS = 64;

// False (and the event is dropped) when the queue is full.
bool push_mouse_event(const MouseEvent& event);
// False when the queue is empty.
bool pop_mouse_event(MouseEvent* event);

// The toolkit numbers buttons from 0 (left, middle, right); the runtime from 1. 0 for others.
int runtime_mouse_button(int toolkit_button);
