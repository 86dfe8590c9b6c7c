#include "runtime/display/display_state.h"

#include "runtime/display/frame_ring.h"
#include "runtime/display/produce_frame.h"

void reset_display_state()
{
    reset_frame_ring();
    reset_comparison_copies();
}
