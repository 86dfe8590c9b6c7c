// runtime/platform/dialogs_linux.h -- the Linux platform's message boxes, the part of them that
// must be set up while the process still has one thread.
//
// Every box is drawn by a helper process started here, before any other thread exists: a
// process forked later from the threaded program could inherit a lock (Xlib's, the locale's)
// that another thread held at that moment and wait on it for ever. show_dialog (platform.h)
// hands each box to that helper and blocks only its calling thread until the answer comes.
#pragma once

namespace platform {

// Called by prepare_process, before any other thread exists. Starts the dialog helper; if it
// cannot be started, every box later writes its text to standard error and answers NONE.
void prepare_dialogs();

}  // namespace platform
