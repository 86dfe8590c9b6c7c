// runtime/control/window_layer.h
// The contract between the core and a window layer (the desktop's runtime/window/, the page's
// runtime/browser/): the one way a window layer hands its news to the core and learns what the
// core wants of it. Both layers call it the same way; a third one follows the checklist in
// runtime/control/README.md.
//
// What the core asks of a window layer:
// - wake up: platform::wake_window, from any thread, when something new is there (a frame to
//   show, held keys to compare); the layer then comes back here soon;
// - present: when window_events_handled says a picture is wanted, the layer takes
//   plan_presentation (runtime/display/presentation.h) at its next drawing, carries the plan
//   out, and says presentation_drawn.
// What a window layer tells the core: its keys (process_key_down/up), its size and damage
// (presentation_window_*), and the end (request_program_end with EndRequest::CLOSE).
#pragma once

// What the core wants after a batch of the window's events.
struct WindowDuties {
    // The MainLoopThread saw a tracked modifier down: compare the key-down table with the
    // keyboard and let go of the keys no longer held (release_keys_not_held).
    bool check_held_keys = false;
    // Something new to show: present at the layer's next drawing. False while the picture is
    // unchanged, so an idle window draws nothing.
    bool picture_wanted = false;
};

// A window layer calls this on its own thread after it has handled each batch of its events,
// before it sleeps: wakes the MainLoopThread for what the events asked of it that does not
// wake it by itself (Alt+Enter's forced frame, a lock key switched), and says what the layer
// must do before it sleeps.
WindowDuties window_events_handled();
