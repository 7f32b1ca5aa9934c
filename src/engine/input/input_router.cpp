/*
 * Holds input callbacks in three lists of shared entries and passes an event through them in stage
 * order. The add functions wrap a callback in an entry, _add files it and returns a Connection
 * that takes it out again, and route walks copies of the lists until a handler consumes the event.
 */
#include "engine/input/input_router.hpp"

#include <algorithm>

namespace verdantia::engine {

InputRouter::InputRouter() : _lists(std::make_shared<Lists>()) {}

Connection InputRouter::_add(std::vector<std::shared_ptr<Entry>> Lists::*list, std::shared_ptr<Entry> e) {
    e->id = _lists->next_id++;
    auto& v = (*_lists).*list;
    if (list == &Lists::unhandled) {
        // After every entry of higher or equal priority: stable by order of adding.
        auto at = std::find_if(v.begin(), v.end(), [&](const auto& o) { return o->priority < e->priority; });
        // With priorities 5, 5, 0 in the list, a new 5 goes in before the 0; a new -1 finds no
        // lower entry and goes at the end.
        v.insert(at, e);
    } else {
        v.push_back(e);
    }
    // Weak pointers let the connection outlive the router: it then finds no lists and does
    // nothing.
    std::weak_ptr<Lists> weak = _lists;
    std::weak_ptr<Entry> weak_entry = e;
    return Connection([weak, weak_entry, list] {
        auto lists = weak.lock();
        auto entry = weak_entry.lock();
        if (!lists || !entry) return;
        // A route in progress may still hold this entry in its copied list; the flag stops it from
        // being called there after the erase.
        entry->active = false;
        std::erase(lists.get()->*list, entry);
    });
}

Connection InputRouter::add_first_stage_listener(Listener listener) {
    auto e = std::make_shared<Entry>();
    e->listener = std::move(listener);
    return _add(&Lists::first, std::move(e));
}

Connection InputRouter::add_interface(Handler handler) {
    auto e = std::make_shared<Entry>();
    e->handler = std::move(handler);
    return _add(&Lists::interfaces, std::move(e));
}

Connection InputRouter::add_unhandled_listener(Handler handler, int priority) {
    auto e = std::make_shared<Entry>();
    e->handler = std::move(handler);
    e->priority = priority;
    return _add(&Lists::unhandled, std::move(e));
}

InputRouter::Result InputRouter::route(const InputEvent& event) {
    // Snapshots: listeners may connect or disconnect others while they run.
    const auto lists = _lists;
    const auto first = lists->first;
    for (const auto& e : first)
        if (e->active && e->listener) e->listener(event);

    const auto interfaces = lists->interfaces;
    for (const auto& e : interfaces)
        if (e->active && e->handler && e->handler(event)) return {Stage::Interface};

    const auto unhandled = lists->unhandled;
    for (const auto& e : unhandled)
        if (e->active && e->handler && e->handler(event)) return {Stage::Unhandled};
    return {};
}

}  // namespace verdantia::engine
