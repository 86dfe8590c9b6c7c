#include "runtime/base/flags.h"
#include "runtime/base/reset.h"

ControlFlags control_flags;

void reset_control_flags() { rebuild_in_place(control_flags); }

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_control_flags);
}  // namespace
