#pragma once
// `Tweener`: makes tweens and advances them once a frame. The app loop calls `update(dt)` after the
// coroutines and timers and before the frame updates; an interface root (engine/ui) owns one for the
// animations of its controls.
//
// Ownership: the tweener holds every running tween; a caller may keep a `shared_ptr` to look at it or
// kill it later. A tween that has ended is released by the tweener at the end of that update. Tweens
// made while `update` runs (from a setter or a callback) start moving at the next update.

#include <memory>
#include <vector>

#include "engine/anim/tween.hpp"

namespace verdantia::engine {

class Tweener {
public:
    Tweener() = default;
    Tweener(const Tweener&) = delete;
    Tweener& operator=(const Tweener&) = delete;
    /// Stops every tween still running (they emit `ended`).
    ~Tweener();

    /// A new, empty tween that starts at the next `update`. Add its tracks right away.
    [[nodiscard]] std::shared_ptr<Tween> create();

    /// Advances every running tween by `dt` seconds (negative counts as 0), applies the values, and ends
    /// the tweens whose tracks have all ended.
    void update(double dt);

    /// Stops every running tween.
    void kill_all();

    /// Tweens running now, waiting ones included.
    [[nodiscard]] size_t running_count() const;

private:
    friend class Tween;
    // Called by a track that starts with a valid key: drops every other running track with that key.
    void _take_over(const TweenKey& key, const void* starting_track);

    std::vector<std::shared_ptr<Tween>> _tweens;
    std::vector<std::shared_ptr<Tween>> _incoming;  // made during update; join at the next one
    bool _updating = false;
};

}  // namespace verdantia::engine
