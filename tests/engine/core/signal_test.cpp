/*
 * Checks signal delivery through what the slots record: their order, the end of delivery once a
 * connection is gone, and two awkward lifetimes.
 */
#include "engine/core/signal.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace verdantia::engine {
namespace {

TEST(Signal, SlotsRunInOrderAndScopedConnectionsDisconnect) {
    Signal<int> speed_changed;
    std::vector<int> seen;
    Connection a = speed_changed.connect([&](int v) { seen.push_back(v); });
    std::optional<Connection> b = speed_changed.connect([&](int v) { seen.push_back(v * 10); });
    speed_changed.emit(2);
    b.reset();
    speed_changed.emit(3);
    // The 2 reaches both slots, giving 2 and 20; the 3 comes after b was destroyed.
    EXPECT_EQ(seen, (std::vector<int>{2, 20, 3}));
    a.disconnect();
    EXPECT_EQ(speed_changed.connection_count(), 0u);
}

TEST(Signal, ConnectionMayOutliveItsSignalAndSlotsMayDisconnectThemselves) {
    Connection outlives;
    {
        Signal<> s;
        outlives = s.connect([] {});
    }
    outlives.disconnect();  // no crash, nothing to do

    Signal<> s;
    int calls = 0;
    Connection self;
    // The slot disconnects itself while emit is still running it.
    self = s.connect([&] {
        ++calls;
        self.disconnect();
    });
    s.emit();
    s.emit();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace verdantia::engine
