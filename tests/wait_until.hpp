#pragma once
// Waiting for another thread in a test: by the clock, with a deadline generous enough for a loaded
// machine under a sanitizer, never by a count of frames or loop turns.

#include <chrono>
#include <thread>

namespace verdantia::test_support {

inline constexpr std::chrono::seconds GENEROUS_DEADLINE{120};

/// Runs `step` (one frame, or a short sleep) until `done` holds or `limit` of real time has passed.
/// Returns whether `done` holds.
template <typename Step, typename Done>
bool step_until(Step&& step, Done&& done, std::chrono::steady_clock::duration limit = GENEROUS_DEADLINE) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        step();
    }
    return true;
}

/// `step_until` with a millisecond's sleep as the step.
template <typename Done>
bool wait_until(Done&& done, std::chrono::steady_clock::duration limit = GENEROUS_DEADLINE) {
    return step_until([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, done, limit);
}

}  // namespace verdantia::test_support
