#pragma once
// Parallel loops, a parallel pair of calls and per-thread scratch: oneTBB in every build but the
// ThreadSanitizer one.
//
// Debian's oneTBB library is not instrumented, so ThreadSanitizer cannot see what its worker threads do
// nor how they hand work over. Builds with VERDANTIA_TSAN defined therefore run the same bodies on plain
// std::threads (up to THREADED_FALLBACK_THREADS, the calling thread among them, each taking its share of
// the chunks of `grain` indices), so that a race inside a parallel body is reported. Either way each
// body sees disjoint subranges that together cover the range once; code whose result does not depend on
// how the range is cut gives the same result in both.

#include <algorithm>
#include <concepts>
#include <type_traits>

#if defined(VERDANTIA_TSAN)
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>
#else
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>
#endif

namespace verdantia::sim {

/// Threads the ThreadSanitizer build's loops use at most, the calling thread included.
inline constexpr unsigned THREADED_FALLBACK_THREADS = 4;

/// Calls `body(range_begin, range_end)` on disjoint, non-empty subranges that together cover
/// [begin, end) once, possibly on several threads at the same time, and returns when all have finished.
/// `grain` (values below 1 count as 1) is the size of subrange below which splitting stops being worth
/// it. Nothing happens when begin >= end.
template <std::integral Index, class Body>
void parallel_for(Index begin, Index end, Index grain, const Body& body) {
    if (!(begin < end)) return;
    grain = std::max(grain, Index{1});
#if defined(VERDANTIA_TSAN)
    using Count = std::make_unsigned_t<Index>;
    // Modular arithmetic in the unsigned type: exact for any begin < end, signed or not.
    const Count count = static_cast<Count>(static_cast<Count>(end) - static_cast<Count>(begin));
    const auto chunk = static_cast<Count>(grain);
    const Count chunks = count / chunk + (count % chunk != 0 ? 1 : 0);
    const Count threads = std::min<Count>(chunks, THREADED_FALLBACK_THREADS);
    // Thread t takes chunks t, t + threads, ...: each thread runs bodies whatever the timing, so that
    // ThreadSanitizer judges every pair of them.
    const auto work = [&](Count t) {
        for (Count c = t; c < chunks; c += threads) {
            const Count low = c * chunk;
            const Count high = low + std::min<Count>(chunk, count - low);
            body(static_cast<Index>(static_cast<Count>(begin) + low),
                 static_cast<Index>(static_cast<Count>(begin) + high));
            if (static_cast<Count>(chunks - c) <= threads)
                break;  // c + threads would pass the end, or wrap at the type's top
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (Count t = 1; t < threads; ++t) helpers.emplace_back(work, t);
    work(0);
    for (std::thread& helper : helpers) helper.join();
#else
    tbb::parallel_for(tbb::blocked_range<Index>(begin, end, static_cast<size_t>(grain)),
                      [&](const tbb::blocked_range<Index>& range) { body(range.begin(), range.end()); });
#endif
}

/// The most threads a parallel loop started here can run on at once, the calling thread included (at
/// least 1): for work that is cut into that many pieces.
inline int parallel_threads() {
#if defined(VERDANTIA_TSAN)
    return static_cast<int>(THREADED_FALLBACK_THREADS);
#else
    return std::max(tbb::this_task_arena::max_concurrency(), 1);
#endif
}

/// Calls `body(i)` for every i in [begin, end), possibly on several threads at the same time.
template <std::integral Index, class Body>
void parallel_for_each_index(Index begin, Index end, const Body& body) {
    parallel_for(begin, end, Index{1}, [&](Index low, Index high) {
        for (Index i = low; i != high; ++i) body(i);
    });
}

/// Calls `f()` and `g()`, possibly at the same time on two threads, and returns when both have finished.
template <class F, class G>
void parallel_invoke(const F& f, const G& g) {
#if defined(VERDANTIA_TSAN)
    std::thread other([&f] { f(); });
    g();
    other.join();
#else
    tbb::parallel_invoke(f, g);
#endif
}

/// One `T` per thread that asks for it, value-initialised on its first `local()` call there: scratch
/// for parallel bodies. A thread's object keeps its contents between the bodies that thread runs, so a
/// body must not assume it fresh.
template <class T>
class PerThread {
public:
    PerThread() = default;
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;
#if defined(VERDANTIA_TSAN)
    ~PerThread() {
        objects_of_this_thread().erase(id_);
    }
#endif

    /// The calling thread's object; valid while this lives.
    T& local() {
#if defined(VERDANTIA_TSAN)
        // A thread finds its object again without synchronising with the others, so that a lock taken
        // here cannot order, and hide from ThreadSanitizer, what their bodies do.
        auto& mine = objects_of_this_thread();
        if (const auto it = mine.find(id_); it != mine.end()) return *static_cast<T*>(it->second);
        T* object = nullptr;
        {
            std::lock_guard lock(mutex_);
            object = objects_.emplace_back(std::make_unique<T>()).get();
        }
        mine.emplace(id_, object);
        return *object;
#else
        return objects_.local();
#endif
    }

private:
#if defined(VERDANTIA_TSAN)
    // Keyed by a number never reused, so that an entry left by a destroyed instance is never found.
    static std::unordered_map<uint64_t, void*>& objects_of_this_thread() {
        thread_local std::unordered_map<uint64_t, void*> objects;
        return objects;
    }
    static uint64_t next_id() {
        static std::atomic<uint64_t> next{0};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    const uint64_t id_ = next_id();
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> objects_;
#else
    tbb::enumerable_thread_specific<T> objects_;
#endif
};

}  // namespace verdantia::sim
