/*
 * Builds tween tracks and steps them through time. Each typed `add` wraps its setter and values
 * into four floats for `add_track`, so one interpolation path serves floats, vectors and colours.
 * `_advance` moves the clock, starts tracks whose delay has passed and calls their setters. It
 * only marks tracks as ended; the `Tweener` completes the tween through `_end` in a separate pass.
 * Setters, getters and callbacks may call back into the tween, so its state is read again after
 * they run.
 */
#include "engine/anim/tween.hpp"

#include <algorithm>
#include <utility>

#include "engine/anim/tweener.hpp"

namespace verdantia::engine {
namespace {

// An empty weak_ptr and an expired one both report expired(); a guard was given when it shares
// ownership with something, which an empty one never does.
bool guard_given(const std::weak_ptr<void>& guard) {
    // Two empty weak_ptrs are equivalent in owner order, so a guard that sorts before or after
    // `none` was made from a real owner, even if that owner is gone.
    const std::weak_ptr<void> none;
    return guard.owner_before(none) || none.owner_before(guard);
}

}  // namespace

Tween& Tween::add(std::function<void(float)> set, float from, float to, const TweenTiming& timing, TweenKey key,
                  std::weak_ptr<void> guard) {
    return add_track([set = std::move(set)](const glm::vec4& v) { set(v.x); }, nullptr, glm::vec4(from, 0, 0, 0),
                     glm::vec4(to, 0, 0, 0), 1, timing, key, std::move(guard));
}

Tween& Tween::add(std::function<void(glm::vec2)> set, glm::vec2 from, glm::vec2 to, const TweenTiming& timing,
                  TweenKey key, std::weak_ptr<void> guard) {
    return add_track([set = std::move(set)](const glm::vec4& v) { set(glm::vec2(v.x, v.y)); }, nullptr,
                     glm::vec4(from, 0, 0), glm::vec4(to, 0, 0), 2, timing, key, std::move(guard));
}

Tween& Tween::add(std::function<void(glm::vec4)> set, glm::vec4 from, glm::vec4 to, const TweenTiming& timing,
                  TweenKey key, std::weak_ptr<void> guard) {
    return add_track([set = std::move(set)](const glm::vec4& v) { set(v); }, nullptr, from, to, 4, timing, key,
                     std::move(guard));
}

Tween& Tween::add_from_current(std::function<float()> get, std::function<void(float)> set, float to,
                               const TweenTiming& timing, TweenKey key, std::weak_ptr<void> guard) {
    // The zero `from` is a placeholder that `_advance` overwrites with the getter's value when the
    // track starts.
    return add_track([set = std::move(set)](const glm::vec4& v) { set(v.x); },
                     [get = std::move(get)] { return glm::vec4(get(), 0, 0, 0); }, glm::vec4(0.0f),
                     glm::vec4(to, 0, 0, 0), 1, timing, key, std::move(guard));
}

Tween& Tween::add_from_current(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 to,
                               const TweenTiming& timing, TweenKey key, std::weak_ptr<void> guard) {
    return add_track([set = std::move(set)](const glm::vec4& v) { set(glm::vec2(v.x, v.y)); },
                     [get = std::move(get)] { return glm::vec4(get(), 0, 0); }, glm::vec4(0.0f), glm::vec4(to, 0, 0), 2,
                     timing, key, std::move(guard));
}

Tween& Tween::add_track(Setter set, Getter get, glm::vec4 from, glm::vec4 to, int components, const TweenTiming& timing,
                        TweenKey key, std::weak_ptr<void> guard) {
    // An instant tween stores no track: it writes the end value now, ignoring delay, curve and
    // key, unless a given guard has already expired.
    if (_instant) {
        if (set && !(guard_given(guard) && guard.expired())) set(to);
        return *this;
    }
    // A tween that has ended takes no more tracks, since nothing would advance them.
    if (_state != State::Running || !set) return *this;
    Track t;
    t.set = std::move(set);
    t.get = std::move(get);
    t.from = from;
    t.to = to;
    // Bounds the index that `_apply` uses on the four-float vectors.
    t.components = std::clamp(components, 1, 4);
    t.timing = timing;
    t.timing.seconds = std::max(0.0, timing.seconds);
    t.timing.delay = std::max(0.0, timing.delay);
    t.key = key;
    // Must come before the next line, which moves `guard` away.
    t.guarded = guard_given(guard);
    t.guard = std::move(guard);
    _tracks.push_back(std::move(t));
    return *this;
}

Tween& Tween::then(std::function<void()> fn) {
    if (!fn) return *this;
    // A stopped tween matches neither branch, so `fn` is dropped without running.
    if (_state == State::Running)
        _then.push_back(std::move(fn));
    else if (_state == State::Completed)
        fn();
    return *this;
}

// Starts out completed, so `then` runs its function at once and `kill` does nothing; `_instant` is
// what lets `add_track` act despite that state.
std::shared_ptr<Tween> Tween::instant() {
    std::shared_ptr<Tween> t(new Tween(nullptr));
    t->_instant = true;
    t->_state = State::Completed;
    return t;
}

void Tween::kill() {
    if (_state == State::Running) _end(State::Stopped);
}

// Tracks run side by side, so the latest end counts, not the sum: delay 0.2 with length 0.5 beside
// delay 0 with length 0.3 gives 0.7. A tween without tracks gives 0.
double Tween::duration() const {
    double d = 0.0;
    for (const Track& t : _tracks) d = std::max(d, t.timing.delay + t.timing.seconds);
    return d;
}

size_t Tween::running_tracks() const {
    return static_cast<size_t>(std::count_if(_tracks.begin(), _tracks.end(), [](const Track& t) {
        return t.state == TrackState::Waiting || t.state == TrackState::Moving;
    }));
}

void Tween::_apply(Track& track, float progress) {
    glm::vec4 v = track.to;
    // From 10 to 20 at progress 0.25 gives 12.5; a progress above 1 goes past `to`. Unused
    // components keep their `to` value.
    for (int c = 0; c < track.components; ++c) v[c] = track.from[c] + (track.to[c] - track.from[c]) * progress;
    // Copy: the setter may add tracks to this tween, which moves `track`.
    Setter set = track.set;
    set(v);
}

bool Tween::_advance(double dt) {
    if (_state != State::Running) return true;
    _elapsed += dt;
    // Indexes, not references: setters and getters may add tracks (reallocating) or kill the tween.
    for (size_t i = 0; i < _tracks.size() && _state == State::Running; ++i) {
        if (_tracks[i].state == TrackState::Done || _tracks[i].state == TrackState::Dropped) continue;
        // Checked ahead of the getter and setter, since both may use the object the guard stands
        // for.
        if (_expired(_tracks[i])) {
            _tracks[i].state = TrackState::Dropped;
            continue;
        }
        if (_tracks[i].state == TrackState::Waiting) {
            if (_elapsed < _tracks[i].timing.delay) continue;
            if (_tracks[i].get) {
                Getter get = _tracks[i].get;
                const glm::vec4 current = get();
                // The getter may have killed the tween, so look again before writing through the
                // index.
                if (_state != State::Running || i >= _tracks.size()) break;
                _tracks[i].from = current;
            }
            _tracks[i].state = TrackState::Moving;
            // `_take_over` recognises the starting track by its address and spares it, so
            // `_tracks` must not grow during this call.
            if (_owner && _tracks[i].key.valid()) _owner->_take_over(_tracks[i].key, &_tracks[i]);
        }
        const TweenTiming& tm = _tracks[i].timing;
        // Time past the delay is kept: with a delay of 0.1 s, a first step at 0.15 s starts 0.05 s
        // into the curve.
        const double local = _elapsed - tm.delay;
        // The zero-length test also keeps the next line from dividing by zero.
        const bool done = tm.seconds <= 0.0 || local >= tm.seconds;
        const float progress = done ? 1.0f : ease(tm.transition, tm.ease, static_cast<float>(local / tm.seconds));
        // Marked before the setter runs, because the setter may add tracks or kill the tween.
        if (done) _tracks[i].state = TrackState::Done;
        _apply(_tracks[i], progress);
    }
    return _state != State::Running;
}

void Tween::_end(State state) {
    _state = state;
    if (state == State::Completed) {
        // The list is taken out before the calls; a `then` made inside a callback sees the
        // completed state and runs at once instead of growing it.
        auto callbacks = std::exchange(_then, {});
        for (auto& fn : callbacks) fn();
        finished.emit();
    }
    _then.clear();
    ended.emit();
}

}  // namespace verdantia::engine
