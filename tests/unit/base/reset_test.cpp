// One call puts the runtime back: every registered reset runs, the top layer first.
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/reset.h"
#include "runtime/base/variables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ran;  // which of the test's resets ran, in order

void reset_display_marker() { ran += "display,"; }
void reset_input_marker() { ran += "input,"; }
void reset_control_marker() { ran += "control,"; }

TEST(ResetRuntime, RunsEveryRegisteredResetTopLayerFirst)
{
    // Registered out of order on purpose: the order comes from the layer, not the call. Once
    // per process, as a record registers, so the test may be repeated.
    [[maybe_unused]] static const bool registered =
        register_reset(ResetOrder::INPUT, reset_input_marker) &&
        register_reset(ResetOrder::DISPLAY, reset_display_marker) &&
        register_reset(ResetOrder::CONTROL, reset_control_marker);
    ran.clear();
    reset_runtime();
    EXPECT_EQ(ran, "control,display,input,");
}

TEST(ResetRuntime, PutsTheBaseRecordsBackToTheirStart)
{
    control_flags.stop_requested = 1;
    control_flags.window_owner = 99;
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    error_state.line_label = 30120;
    ASSERT_NE(allocate_variable(64), nullptr);
    const size_t fresh = [] {
        reset_variable_area();
        return variable_area_free();
    }();
    ASSERT_NE(allocate_variable(64), nullptr);

    reset_runtime();

    EXPECT_EQ(control_flags.stop_requested.load(), 0);
    EXPECT_EQ(control_flags.window_owner.load(), 0u);
    EXPECT_EQ(control_flags.event_pending.load(), 0);
    EXPECT_FALSE(error_pending());
    EXPECT_EQ(error_state.line_label, 0);
    EXPECT_EQ(variable_area_free(), fresh);
}

}  // namespace
