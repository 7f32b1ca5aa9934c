#pragma once
// `InputRouter`: where every input event of a frame goes, in three stages.
//
//   1. First-stage listeners see every event and never consume it (the orbit camera, the display-mode
//      shortcuts). They run first, so a drag that starts on a panel still turns the camera.
//   2. Interfaces, in the order added: control trees (a `UiRoot`, or any callable) that return true when
//      a control consumed the event. The first that consumes ends the routing.
//   3. Unhandled-input listeners, by descending priority and, at equal priority, in the order added,
//      until one returns true (the dock's Esc, keyboard shortcuts, the diorama's tools).
//
// So what a control consumes never reaches the tools. Listeners may be added or removed while an event
// is routed; the change applies from the next event, except that a removed listener is never called
// again. Main thread only. Knows nothing of the game or of the toolkit.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/signal.hpp"
#include "engine/input/input_event.hpp"

namespace verdantia::engine {

class InputRouter {
public:
    using Listener = std::function<void(const InputEvent&)>;
    using Handler = std::function<bool(const InputEvent&)>;  // returns true to consume

    enum class Stage { None, Interface, Unhandled };

    struct Result {
        Stage consumed_by = Stage::None;
        [[nodiscard]] bool consumed() const { return consumed_by != Stage::None; }
    };

    InputRouter();
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    /// Stage 1. Dropping the connection removes the listener.
    [[nodiscard]] Connection add_first_stage_listener(Listener listener);
    /// Stage 2.
    [[nodiscard]] Connection add_interface(Handler handler);
    /// Stage 3; higher `priority` runs first.
    [[nodiscard]] Connection add_unhandled_listener(Handler handler, int priority = 0);

    /// Sends `event` through the stages and tells which stage consumed it.
    Result route(const InputEvent& event);

private:
    struct Entry {
        int id = 0;
        int priority = 0;
        bool active = true;
        Listener listener;
        Handler handler;
    };
    struct Lists {
        std::vector<std::shared_ptr<Entry>> first;
        std::vector<std::shared_ptr<Entry>> interfaces;
        std::vector<std::shared_ptr<Entry>> unhandled;  // kept sorted by descending priority, stable
        int next_id = 0;
    };
    Connection _add(std::vector<std::shared_ptr<Entry>> Lists::*list, std::shared_ptr<Entry> e);

    std::shared_ptr<Lists> _lists;
};

}  // namespace verdantia::engine
