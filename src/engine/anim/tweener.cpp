#include "engine/anim/tweener.hpp"

#include <algorithm>

namespace verdantia::engine {

Tweener::~Tweener() {
    auto all = std::move(_tweens);
    all.insert(all.end(), _incoming.begin(), _incoming.end());
    _incoming.clear();
    for (auto& t : all) {
        t->_owner = nullptr;
        t->kill();
    }
}

std::shared_ptr<Tween> Tweener::create() {
    std::shared_ptr<Tween> t(new Tween(this));
    (_updating ? _incoming : _tweens).push_back(t);
    return t;
}

void Tweener::update(double dt) {
    if (_updating) return;  // a setter called update: ignore rather than recurse
    dt = std::max(0.0, dt);
    _updating = true;
    // `_tweens` does not change during the loop: new tweens go to `_incoming`.
    for (size_t i = 0; i < _tweens.size(); ++i) {
        const std::shared_ptr<Tween> t = _tweens[i];  // keeps it alive even if its holder lets go
        t->_advance(dt);
    }
    // End the tweens whose tracks have all ended (also those whose tracks a later tween took over).
    for (size_t i = 0; i < _tweens.size(); ++i) {
        const std::shared_ptr<Tween> t = _tweens[i];
        if (!t->is_running() || t->running_tracks() > 0) continue;
        const bool dropped = std::any_of(t->_tracks.begin(), t->_tracks.end(),
                                         [](const Tween::Track& tr) { return tr.state == Tween::TrackState::Dropped; });
        t->_end(dropped ? Tween::State::Stopped : Tween::State::Completed);
    }
    std::erase_if(_tweens, [](const std::shared_ptr<Tween>& t) { return t->is_finished(); });
    for (auto& t : _incoming) _tweens.push_back(std::move(t));
    _incoming.clear();
    _updating = false;
}

void Tweener::kill_all() {
    auto all = _tweens;
    all.insert(all.end(), _incoming.begin(), _incoming.end());
    for (auto& t : all) t->kill();
    if (!_updating) {
        std::erase_if(_tweens, [](const std::shared_ptr<Tween>& t) { return t->is_finished(); });
        std::erase_if(_incoming, [](const std::shared_ptr<Tween>& t) { return t->is_finished(); });
    }
}

size_t Tweener::running_count() const {
    auto running = [](const std::shared_ptr<Tween>& t) { return t->is_running(); };
    return static_cast<size_t>(std::count_if(_tweens.begin(), _tweens.end(), running) +
                               std::count_if(_incoming.begin(), _incoming.end(), running));
}

void Tweener::_take_over(const TweenKey& key, const void* starting_track) {
    // The owner of the starting track, found by address; tracks of tweens made earlier than it are
    // dropped whether moving or waiting, tracks of its own tween only while moving (a tween may move the
    // same property twice in sequence), tracks of later tweens only while moving.
    auto owner_of = [&](const std::shared_ptr<Tween>& t) {
        return std::any_of(t->_tracks.begin(), t->_tracks.end(),
                           [&](const Tween::Track& tr) { return &tr == starting_track; });
    };
    auto visit = [&](std::vector<std::shared_ptr<Tween>>& list, bool& before_owner) {
        for (auto& t : list) {
            const bool is_owner = owner_of(t);
            if (is_owner) before_owner = false;
            for (auto& tr : t->_tracks) {
                if (&tr == starting_track || !(tr.key == key)) continue;
                const bool moving = tr.state == Tween::TrackState::Moving;
                const bool waiting = tr.state == Tween::TrackState::Waiting;
                if (moving || (waiting && before_owner && !is_owner)) tr.state = Tween::TrackState::Dropped;
            }
        }
    };
    bool before_owner = true;
    visit(_tweens, before_owner);
    visit(_incoming, before_owner);
}

}  // namespace verdantia::engine
