/*
 * Checks the parallel loops, the two-way invoke and the per-thread scratch by counting what their
 * bodies did. Bodies may run at the same time, so they report through atomics or under a mutex,
 * and the results are read once the call has returned. The ThreadSanitizer build adds a test that
 * bodies really overlap on different threads.
 */
#include "sim/core/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace verdantia::sim {
namespace {

// Every index in [begin, end) visited exactly once, by subranges that are non-empty and inside the range.
template <class Index>
void expect_covered_once(Index begin, Index end, Index grain) {
    // A reversed range counts as empty. Without the comparison, its negative difference would
    // become a huge size.
    const size_t count = begin < end ? static_cast<size_t>(end - begin) : 0;
    std::vector<std::atomic<int>> visits(count);
    std::atomic<int> bad_ranges{0};
    parallel_for(begin, end, grain, [&](Index low, Index high) {
        // A bad range is counted and left at once, because walking it could write outside the
        // visits array.
        if (!(begin <= low && low < high && high <= end)) {
            bad_ranges.fetch_add(1);
            return;
        }
        for (Index i = low; i != high; ++i) visits[static_cast<size_t>(i - begin)].fetch_add(1);
    });
    EXPECT_EQ(bad_ranges.load(), 0);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(visits[i].load(), 1) << "index " << i << " from the start";
}

TEST(ParallelThreaded, LoopsVisitEveryIndexOnce) {
    struct Case {
        const char* name;
        int begin, end, grain;
    };
    constexpr Case kCases[] = {
        {"empty", 5, 5, 1},
        {"reversed", 9, 3, 1},
        {"one index", 0, 1, 16},
        {"grain divides", 0, 64, 8},
        {"ragged last chunk", 0, 1001, 64},
        {"negative indices", -37, 20, 3},
        {"grain above count", 0, 10, 1000},
        {"grain below one", 0, 50, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        expect_covered_once(c.begin, c.end, c.grain);
    }
    SCOPED_TRACE("unsigned at the top of its range");
    // A range ending at the largest value catches index arithmetic that wraps. In steps of 7, the
    // last chunk starts at top - 2, and adding 7 once more would give 4, which looks like an index
    // before the end.
    constexpr uint32_t top = std::numeric_limits<uint32_t>::max();
    expect_covered_once(top - 100, top, 7u);
    expect_covered_once<uint8_t>(0, 255, 1);
}

TEST(ParallelThreaded, EachIndexFormAndInvokeRunEveryCall) {
    std::vector<std::atomic<int>> visits(300);
    parallel_for_each_index(0, 300, [&](int i) { visits[static_cast<size_t>(i)].fetch_add(1); });
    for (size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i].load(), 1) << i;

    int left = 0, right = 0;
    // Each body writes its own variable, and the sum is read without a lock, so the invoke must
    // not return before both have finished.
    parallel_invoke([&] { left = 1; }, [&] { right = 2; });
    EXPECT_EQ(left + right, 3);
}

TEST(ParallelThreaded, PerThreadScratchIsNeverSharedBetweenRunningBodies) {
    // A body finds its scratch as it left it until it is done, however the others run.
    PerThread<std::vector<int>> scratch;
    std::atomic<int> clashes{0};
    parallel_for(0, 4000, 10, [&](int low, int) {
        std::vector<int>& mine = scratch.local();
        // The whole vector is filled with the body's own start index, which no other body has. The
        // yield gives others a chance to run before the check, so a shared vector would show a
        // foreign value.
        mine.assign(16, low);
        std::this_thread::yield();
        for (int v : mine) clashes += v != low;
    });
    EXPECT_EQ(clashes.load(), 0);
}

#if defined(VERDANTIA_TSAN)
// The ThreadSanitizer build runs parallel bodies on real threads of its own: two bodies are seen running
// at the same time (each waits, up to a bound, for another to start), and on distinct threads.
TEST(ParallelThreaded, FallbackRunsBodiesAtTheSameTimeOnSeveralThreads) {
    // The count is never lowered, so a body that arrives after another has left still has company.
    // If bodies ran one after another, the first would wait out its 10 seconds and report false.
    const auto wait_for_company = [](std::atomic<int>& inside) {
        inside.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (inside.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return inside.load() >= 2;
    };

    std::atomic<int> inside{0};
    std::atomic<int> alone{0};
    std::mutex mutex;
    std::set<std::thread::id> ids;
    parallel_for(0, 8, 1, [&](int, int) {
        if (!wait_for_company(inside)) alone.fetch_add(1);
        // Bodies insert at the same time, and std::set has no locking of its own.
        std::lock_guard lock(mutex);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(alone.load(), 0);
    EXPECT_GE(ids.size(), 2u);
    EXPECT_LE(ids.size(), THREADED_FALLBACK_THREADS);

    std::atomic<int> both{0};
    std::thread::id f_id, g_id;
    bool f_met = false, g_met = false;
    parallel_invoke([&] { f_met = wait_for_company(both), f_id = std::this_thread::get_id(); },
                    [&] { g_met = wait_for_company(both), g_id = std::this_thread::get_id(); });
    EXPECT_TRUE(f_met && g_met);
    EXPECT_NE(f_id, g_id);
}
#endif

}  // namespace
}  // namespace verdantia::sim
