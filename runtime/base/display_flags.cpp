#include "runtime/base/display_flags.h"
#include "runtime/base/reset.h"

DisplayFlags display_flags;

void reset_display_flags() { rebuild_in_place(display_flags); }

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_display_flags);
}  // namespace
