// runtime/display/display_state.h
// The display layer's reset: start-up step 1 and the start of every display test.
#pragma once

// All frame slots free with no buffer, orders reset, and the comparison copies of frame
// production forgotten.
void reset_display_state();
