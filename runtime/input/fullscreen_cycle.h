// runtime/input/fullscreen_cycle.h
// Alt+Enter's step through the full-screen modes: windowed -> stretched -> stretched and
// smooth -> square pixels -> square pixels and smooth -> windowed. Pure; the keyboard layer
// applies the result to the shared flags on the WindowThread.
#pragma once

#include "runtime/base/display_flags.h"

struct FullscreenStep {
    FullscreenMode request;  // the mode to ask presentation for, or FULLSCREEN_NO_REQUEST
    int smooth;              // the new fullscreen_smooth
};

// state: the mode presentation shows; request: the pending request or FULLSCREEN_NO_REQUEST;
// smooth: the current fullscreen_smooth.
FullscreenStep next_fullscreen_step(FullscreenMode state, FullscreenMode request, int smooth);
