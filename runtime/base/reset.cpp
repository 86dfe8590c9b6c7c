#include "runtime/base/reset.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Filled while the program's static objects are built, so it must exist before the first of
// them: a function-local static, never destroyed.
std::vector<std::pair<ResetOrder, void (*)()>>& registered_resets()
{
    static auto& resets = *new std::vector<std::pair<ResetOrder, void (*)()>>;
    return resets;
}
}  // namespace

bool register_reset(ResetOrder order, void (*reset)())
{
    registered_resets().emplace_back(order, reset);
    return true;
}

void reset_runtime()
{
    auto resets = registered_resets();
    std::stable_sort(resets.begin(), resets.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, reset] : resets)
        reset();
}
