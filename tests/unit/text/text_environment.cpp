// Releases the last test's pages when the program ends: the image table frees pixel memory
// only on a reset, so pages still alive at exit would show up as leaks in the sanitizer build.
#include "runtime/screen/screen.h"

#include <gtest/gtest.h>

namespace {

class ReleasePagesAtExit : public ::testing::Environment {
  public:
    void TearDown() override { reset_screen_state(); }
};

[[maybe_unused]] ::testing::Environment* const release_pages =
    ::testing::AddGlobalTestEnvironment(new ReleasePagesAtExit);

}  // namespace
