#pragma once
// `Tween`: one animation made of tracks that run side by side. Each track moves one property (a float,
// a 2-vector or a colour, reached through a setter) from a value to a value over some seconds, on an
// easing curve, optionally after a delay. A tween is made by a `Tweener` and advanced by it once a frame.
//
//     auto fade = tweener.create();
//     fade->add_from_current(get_alpha, set_alpha, 0.0f, {.seconds = 0.35, .transition = Transition::Quad,
//                                                         .ease = Ease::Out})
//         .then([this] { hide(); });
//
// Ending: a tween ends when every track has ended. It *completes* when every track reached its end
// value; then the `then` callbacks run and `finished` is emitted. It is *stopped* when it was killed or
// when one of its tracks was taken over by a later track on the same property (see `TweenKey`); then
// neither runs. `ended` is emitted in both cases, after `finished`, so a waiter never hangs on a tween
// that someone else stopped. Main thread only.

#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "engine/anim/easing.hpp"
#include "engine/core/signal.hpp"

namespace verdantia::engine {

/// How one track runs: its length, its curve and the delay from the tween's start to the track's start.
struct TweenTiming {
    double seconds = 0.0;  // >= 0; 0 sets the end value as soon as the track starts
    Transition transition = Transition::Linear;
    Ease ease = Ease::InOut;
    double delay = 0.0;  // >= 0
};

/// Names the property a track moves, so that a later track on the same property takes it over: when a
/// track with a key starts, any other running track with an equal key is dropped where it stands. The
/// default key (no object) never matches anything.
struct TweenKey {
    const void* object = nullptr;  // identity only, never dereferenced
    int property = 0;
    [[nodiscard]] bool valid() const { return object != nullptr; }
    friend bool operator==(const TweenKey&, const TweenKey&) = default;
};

class Tween {
public:
    /// Values travel as four floats; a float uses x, a 2-vector x and y.
    using Setter = std::function<void(const glm::vec4&)>;
    using Getter = std::function<glm::vec4()>;

    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    /// A float track from `from` to `to`.
    Tween& add(std::function<void(float)> set, float from, float to, const TweenTiming& timing, TweenKey key = {},
               std::weak_ptr<void> guard = {});
    /// A 2-vector track from `from` to `to`.
    Tween& add(std::function<void(glm::vec2)> set, glm::vec2 from, glm::vec2 to, const TweenTiming& timing,
               TweenKey key = {}, std::weak_ptr<void> guard = {});
    /// A colour (RGBA) track from `from` to `to`.
    Tween& add(std::function<void(glm::vec4)> set, glm::vec4 from, glm::vec4 to, const TweenTiming& timing,
               TweenKey key = {}, std::weak_ptr<void> guard = {});
    /// A float track that starts from whatever `get` returns when the track starts (after its delay).
    Tween& add_from_current(std::function<float()> get, std::function<void(float)> set, float to,
                            const TweenTiming& timing, TweenKey key = {}, std::weak_ptr<void> guard = {});
    /// A 2-vector track that starts from the current value, read when the track starts.
    Tween& add_from_current(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 to,
                            const TweenTiming& timing, TweenKey key = {}, std::weak_ptr<void> guard = {});
    /// The general form: `components` (1 to 4) of `from` and `to` are interpolated; if `get` is set, it
    /// replaces `from` when the track starts. While `guard` was given and has expired (its owner is gone)
    /// the track is dropped without another call to `set`.
    Tween& add_track(Setter set, Getter get, glm::vec4 from, glm::vec4 to, int components, const TweenTiming& timing,
                     TweenKey key, std::weak_ptr<void> guard);

    /// Runs `fn` when the tween completes (before `finished`); at once if it has completed already.
    /// Callbacks run in the order added.
    Tween& then(std::function<void()> fn);

    /// A tween that belongs to no tweener and has no time: every track sets its end value the moment it
    /// is added, and `then` callbacks run at once. For things animated while nothing advances time
    /// (a control outside any interface), so that they end where the animation would have left them.
    [[nodiscard]] static std::shared_ptr<Tween> instant();

    /// Stops the tween where it stands: no further setter calls, no `then` and no `finished`; `ended` is
    /// emitted at once. Safe to call at any time, also from inside a setter or callback, and again.
    void kill();

    /// True once the tween has ended, completed or stopped.
    [[nodiscard]] bool is_finished() const { return _state != State::Running; }
    /// True once the tween has completed: every track reached its end value.
    [[nodiscard]] bool is_completed() const { return _state == State::Completed; }
    [[nodiscard]] bool is_running() const { return _state == State::Running; }
    /// Seconds since the tween started.
    [[nodiscard]] double elapsed() const { return _elapsed; }
    /// Seconds from the start to the end of its last track.
    [[nodiscard]] double duration() const;
    /// Tracks that are still waiting for their delay or moving.
    [[nodiscard]] size_t running_tracks() const;

    Signal<> finished;  // completed
    Signal<> ended;     // completed or stopped

private:
    friend class Tweener;
    enum class State { Running, Completed, Stopped };
    enum class TrackState { Waiting, Moving, Done, Dropped };
    struct Track {
        Setter set;
        Getter get;
        glm::vec4 from{0.0f};
        glm::vec4 to{0.0f};
        int components = 1;
        TweenTiming timing;
        TweenKey key;
        std::weak_ptr<void> guard;
        bool guarded = false;
        TrackState state = TrackState::Waiting;
    };

    explicit Tween(class Tweener* owner) : _owner(owner) {}
    // Advances by `dt` seconds. Returns true when the tween has ended by this step.
    bool _advance(double dt);
    void _apply(Track& track, float progress);
    void _end(State state);
    bool _expired(const Track& track) const { return track.guarded && track.guard.expired(); }

    class Tweener* _owner;  // the tweener that advances this tween; outlives it or detaches it
    std::vector<Track> _tracks;
    std::vector<std::function<void()>> _then;
    double _elapsed = 0.0;
    State _state = State::Running;
    bool _instant = false;
};

}  // namespace verdantia::engine
