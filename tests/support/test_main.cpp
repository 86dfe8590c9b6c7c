// Test entry shared by the unit and headless programs: every test starts from a fresh fake
// platform and fresh shared flags, whatever the previous test left behind.
#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/platform/fake_platform.h"

#include <gtest/gtest.h>

namespace {
class ResetEnvironment : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        reset_fake_platform();
        reset_control_flags();
        reset_display_flags();
    }
};
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetEnvironment);
    return RUN_ALL_TESTS();
}
