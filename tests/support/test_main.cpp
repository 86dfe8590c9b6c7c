// Test entry shared by the unit and headless programs: every test starts from a fresh simulated
// platform and a fresh runtime (every state record the program links), whatever the previous
// test left behind.
#include "runtime/base/reset.h"
#include "runtime/platform/simulated_platform.h"

#include <gtest/gtest.h>

namespace {
class ResetEnvironment : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        reset_simulated_platform();
        reset_runtime();
    }
};
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetEnvironment);
    return RUN_ALL_TESTS();
}
