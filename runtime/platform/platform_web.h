// runtime/platform/platform_web.h -- what the browser's platform (platform_web.cpp) needs to
// hear from the page that a desktop asks its keyboard for: the page sees the lock states and
// the held keys only on its own events. The browser's window layer (runtime/browser/) tells
// it on the page's main thread; any thread reads them through platform.h.
#pragma once

#include "runtime/platform/platform.h"

namespace platform {

// The answers a dialog of the page writes into the word the asking thread waits on; mirrored in
// platform_web.js (web_show_dialog), which writes them as plain numbers.
enum WebDialogAnswer : uint32_t {
    WEB_DIALOG_UNANSWERED = 0,  // the word's value until the page answers
    WEB_DIALOG_OK = 1,
    WEB_DIALOG_YES = 2,
    WEB_DIALOG_NO = 3,
};

// The lock states and held keys the last keyboard event reported; after the page lost the
// focus, nothing is held.
void note_keyboard_state(const LockKeys& locks, const HeldKeys& held);

// Whether the calling thread may wait for a dialog's answer: never the page's main thread
// itself, which must keep handling the page's events. Each build's own file says.
bool may_wait_here();

}  // namespace platform
