/*
 * Checks the order in which InputRouter passes an event along and where it stops. The routing
 * tests register handlers that append a name to a shared Log, route one event, and compare the
 * recorded names with the expected path. Connections are kept in locals because a listener drops
 * out once its connection is destroyed. The last test routes nothing and only checks that a
 * connection can outlast its router.
 */
#include "engine/input/input_router.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verdantia::engine {
namespace {

// Records who saw each event, in order.
struct Log {
    std::vector<std::string> seen;
    // The returned lambda holds a pointer to this Log, so the Log must stay alive and unmoved for
    // as long as the router may call it.
    InputRouter::Listener listener(std::string name) {
        return [this, name](const InputEvent&) { seen.push_back(name); };
    }
    InputRouter::Handler handler(std::string name, bool consume) {
        return [this, name, consume](const InputEvent&) {
            seen.push_back(name);
            return consume;
        };
    }
};

const InputEvent CLICK = InputEvent::mouse_button(MouseButton::Left, true, {10, 10});

TEST(InputRouter, ThreeStagesInOrder) {
    struct Case {
        const char* name;
        bool ui_consumes;
        bool shortcut_consumes;
        std::vector<std::string> seen;
        InputRouter::Stage stage;
    };
    const Case cases[] = {
        {"a control takes it: the tools never see it", true, false, {"camera", "ui"}, InputRouter::Stage::Interface},
        {"a shortcut takes it before the tools",
         false,
         true,
         {"camera", "ui", "shortcut"},
         InputRouter::Stage::Unhandled},
        {"nobody takes it", false, false, {"camera", "ui", "shortcut", "tools"}, InputRouter::Stage::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRouter r;
        Log log;
        auto c1 = r.add_first_stage_listener(log.listener("camera"));
        auto c2 = r.add_interface(log.handler("ui", c.ui_consumes));
        // The tools are added before the shortcut but have priority 0 against its 10, so the
        // expected order holds only if priority outranks order of adding.
        auto c3 = r.add_unhandled_listener(log.handler("tools", false), 0);
        auto c4 = r.add_unhandled_listener(log.handler("shortcut", c.shortcut_consumes), 10);
        const auto res = r.route(CLICK);
        EXPECT_EQ(log.seen, c.seen);
        EXPECT_EQ(res.consumed_by, c.stage);
    }
}

TEST(InputRouter, UnhandledListenersRunByPriorityThenInOrderAdded) {
    InputRouter r;
    Log log;
    auto a = r.add_unhandled_listener(log.handler("low", false), -5);
    auto b = r.add_unhandled_listener(log.handler("mid-1", false), 0);
    auto c = r.add_unhandled_listener(log.handler("high", false), 5);
    auto d = r.add_unhandled_listener(log.handler("mid-2", false), 0);
    // The interface handlers are added last and still run first, since their stage comes before
    // the unhandled one.
    auto e = r.add_interface(log.handler("ui-1", false));
    auto f = r.add_interface(log.handler("ui-2", false));
    r.route(InputEvent::key_event(27, true));
    EXPECT_EQ(log.seen, (std::vector<std::string>{"ui-1", "ui-2", "high", "mid-1", "mid-2", "low"}));
}

TEST(InputRouter, DroppedConnectionsAndListenersRemovedDuringRoutingAreNotCalled) {
    InputRouter r;
    Log log;
    // Declared ahead of the first listener, which captures it by reference, and filled in only
    // once the second listener exists.
    Connection later;
    auto first = r.add_unhandled_listener(
        [&](const InputEvent&) {
            log.seen.push_back("first");
            later.disconnect();  // removes a listener further down this very event's path
            return false;
        },
        1);
    later = r.add_unhandled_listener(log.handler("later", true), 0);
    { auto gone = r.add_first_stage_listener(log.listener("gone")); }
    r.route(CLICK);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"first"}));
}

TEST(InputRouter, ConnectionsMayOutliveTheRouter) {
    Connection c;
    {
        InputRouter r;
        // The connection is handed to the outer variable, so it is still held when the inner block
        // destroys the router.
        c = r.add_interface([](const InputEvent&) { return true; });
    }
    c.disconnect();  // must not touch the destroyed router
    EXPECT_FALSE(c.connected());
}

}  // namespace
}  // namespace verdantia::engine
