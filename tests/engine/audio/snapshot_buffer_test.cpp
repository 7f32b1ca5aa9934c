/*
 * Checks that SnapshotBuffer hands its reader the newest complete value, first on one thread and
 * then with a writer and a reader running against each other. Numbers carries its own proof: its
 * fields depend on one another, so a torn copy fails whole(), and its first field grows with each
 * version, so a step back in time shows as well.
 */
#include "engine/audio/snapshot_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "wait_until.hpp"

namespace verdantia::engine {
namespace {

// Every field derives from the first, so a value read half old and half new shows.
struct Numbers {
    std::array<uint64_t, 16> v{};
    static Numbers of(uint64_t n) {
        Numbers x;
        // For n = 2 the fields run from 62 to 77. Versions lie 31 apart, so a field from another
        // version cannot fit the sequence that starts at v[0].
        for (size_t i = 0; i < x.v.size(); ++i) x.v[i] = n * 31 + i;
        return x;
    }
    bool whole() const {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] != v[0] + i) return false;
        return true;
    }
};

TEST(SnapshotBuffer, TheReaderSeesTheLatestValueAndKeepsItUntilANewOne) {
    SnapshotBuffer<Numbers> buffer(Numbers::of(0));
    EXPECT_EQ(buffer.read().v[0], 0u);
    buffer.write(Numbers::of(1));
    // Overwrites version 1 before it was read. The buffer is no queue, and the reader must get 2
    // straight away.
    buffer.write(Numbers::of(2));
    EXPECT_EQ(buffer.read().v[0], Numbers::of(2).v[0]);
    EXPECT_EQ(buffer.read().v[0], Numbers::of(2).v[0]);
    buffer.write(Numbers::of(3));
    EXPECT_EQ(buffer.read().v[0], Numbers::of(3).v[0]);
}

TEST(ThreadedSnapshotBuffer, AReaderOnAnotherThreadNeverSeesATornOrOlderValue) {
    SnapshotBuffer<Numbers> buffer(Numbers::of(0));
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reads{0};
    std::atomic<bool> fault{false};
    std::thread reader([&] {
        uint64_t last = 0;
        while (!stop.load()) {
            const Numbers& n = buffer.read();
            // Equal to the last value is fine, since the reader may come round again before the
            // next write; only a smaller one is a fault.
            if (!n.whole() || n.v[0] < last) fault.store(true);
            last = n.v[0];
            reads.fetch_add(1);
        }
    });
    uint64_t written = 0;
    // Goes on until both sides have done 200000 rounds, so neither thread can finish before the
    // other has really started.
    ASSERT_TRUE(test_support::step_until([&] { buffer.write(Numbers::of(++written)); },
                                         [&] { return written >= 200000 && reads.load() >= 200000; }));
    stop.store(true);
    reader.join();
    EXPECT_FALSE(fault.load());
}

}  // namespace
}  // namespace verdantia::engine
