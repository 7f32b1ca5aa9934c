/*
 * Checks tweens by stepping a Tweener with chosen time steps, so the expected values follow from
 * arithmetic and not from a real clock. Prop stands in for an animated property: its getter
 * supplies the start value, its setter receives the results and logs them, which lets a test prove
 * that a stopped tween wrote nothing more. Counts tells the ways of stopping apart: completion
 * fires finished, ended and then, while a kill or a takeover fires ended alone. Tracks compete for
 * a property only through their TweenKey.
 */
#include "engine/anim/tween.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/anim/tweener.hpp"

namespace verdantia::engine {
namespace {

// A property with a setter that records every value written.
struct Prop {
    float value = 0.0f;
    std::vector<float> writes;
    // Both this closure and the getter's capture the Prop's address, so a Prop must stay in place
    // and outlive the tweens that use it.
    std::function<void(float)> setter() {
        return [this](float v) {
            value = v;
            writes.push_back(v);
        };
    }
    std::function<float()> getter() {
        return [this] { return value; };
    }
};

struct Counts {
    int finished = 0, ended = 0, then = 0;
    std::vector<Connection> keep;
    // The three callbacks write through this, so the Counts object must not move while the watched
    // tween can still fire.
    void watch(Tween& t) {
        keep.push_back(t.finished.connect([this] { ++finished; }));
        keep.push_back(t.ended.connect([this] { ++ended; }));
        t.then([this] { ++then; });
    }
};

TEST(Tween, MovesAlongTheCurveAndLandsExactlyOnTheEnd) {
    Tweener tw;
    Prop p;
    auto t = tw.create();
    t->add(p.setter(), 10.0f, 20.0f, {.seconds = 1.0, .transition = Transition::Quad, .ease = Ease::In});
    tw.update(0.5);
    EXPECT_FLOAT_EQ(p.value, 12.5f);  // 10 + 10 × 0.5²
    tw.update(0.25);
    EXPECT_FLOAT_EQ(p.value, 10.0f + 10.0f * 0.5625f);
    // Overshoots the remaining 0.25 s by far. The value must stop at the end, and the check below
    // is exact, so the last write has to be the given end value and not a rounded result of the
    // curve.
    tw.update(10.0);
    EXPECT_EQ(p.value, 20.0f);
    EXPECT_TRUE(t->is_completed());
    EXPECT_EQ(tw.running_count(), 0u);
}

TEST(Tween, VectorAndColourTracksInterpolateEveryComponent) {
    Tweener tw;
    glm::vec2 v(0.0f);
    glm::vec4 c(0.0f);
    auto t = tw.create();
    t->add([&](glm::vec2 x) { v = x; }, glm::vec2(0, 10), glm::vec2(4, 20), {.seconds = 2.0});
    t->add([&](glm::vec4 x) { c = x; }, glm::vec4(0), glm::vec4(1, 0.5f, 0.25f, 1), {.seconds = 2.0});
    // Halfway through 2 s: x goes 0 to 4 and gives 2, y goes 10 to 20 and gives 15. These halves
    // are exact in binary, so plain equality works.
    tw.update(1.0);
    EXPECT_EQ(v, glm::vec2(2, 15));
    EXPECT_EQ(c, glm::vec4(0.5f, 0.25f, 0.125f, 0.5f));
}

TEST(Tween, DelayedTrackReadsItsStartValueWhenItStarts) {
    Tweener tw;
    Prop p;
    p.value = 1.0f;
    auto t = tw.create();
    t->add_from_current(p.getter(), p.setter(), 0.0f, {.seconds = 1.0, .delay = 0.5});
    tw.update(0.25);
    EXPECT_TRUE(p.writes.empty());
    p.value = 3.0f;   // changed by someone else while waiting
    tw.update(0.25);  // starts now, from 3
    // Half of the one-second run from 3 to 0 gives 1.5. Had the start been read when the track was
    // added, it would have been 1 and the result 0.5.
    tw.update(0.5);
    EXPECT_FLOAT_EQ(p.value, 1.5f);
    // The delay counts towards the duration: 0.5 + 1.0.
    EXPECT_DOUBLE_EQ(t->duration(), 1.5);
}

TEST(Tween, CompletionRunsThenAndFinishedOnceAndKillRunsNeither) {
    Tweener tw;
    Prop a, b;
    Counts done, killed;
    auto t1 = tw.create();
    t1->add(a.setter(), 0.0f, 1.0f, {.seconds = 0.2});
    done.watch(*t1);
    auto t2 = tw.create();
    t2->add(b.setter(), 0.0f, 1.0f, {.seconds = 0.2});
    killed.watch(*t2);
    // Stops both tweens halfway through their 0.2 s, so the kill below hits one that is still
    // running.
    tw.update(0.1);
    t2->kill();
    t2->kill();  // again: nothing more
    const size_t writes_at_kill = b.writes.size();
    tw.update(0.2);
    // The first step completed t1 already; this one shows that its callbacks do not fire a second
    // time.
    tw.update(0.2);
    EXPECT_EQ(done.finished, 1);
    EXPECT_EQ(done.then, 1);
    EXPECT_EQ(done.ended, 1);
    EXPECT_EQ(killed.finished, 0);
    EXPECT_EQ(killed.then, 0);
    EXPECT_EQ(killed.ended, 1);
    EXPECT_TRUE(t2->is_finished());
    // A killed tween is finished but not completed, which is how callers can tell the two outcomes
    // apart.
    EXPECT_FALSE(t2->is_completed());
    EXPECT_EQ(b.writes.size(), writes_at_kill);
    // then() on a completed tween runs at once.
    int late = 0;
    t1->then([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(Tween, LaterTrackOnTheSamePropertyTakesOver) {
    Tweener tw;
    Prop p;
    // Only the address is used, as the identity half of the key, so the variable needs no value.
    int dummy;
    const TweenKey key{&dummy, 1};
    Counts first;
    auto press = tw.create();
    press->add_from_current(p.getter(), p.setter(), 1.0f, {.seconds = 2.0}, key);
    first.watch(*press);
    // A quarter of the two-second press: 0 + 1 × 0.25.
    tw.update(0.5);
    EXPECT_FLOAT_EQ(p.value, 0.25f);
    auto release = tw.create();
    release->add_from_current(p.getter(), p.setter(), 0.0f, {.seconds = 1.0}, key);
    tw.update(0.5);  // the press moves on to 0.5, then the release starts from there and drops it
    EXPECT_FLOAT_EQ(p.value, 0.25f);
    // The release reaches the end of its one second. The press would have written 0.75 here had it
    // not been dropped.
    tw.update(0.5);
    EXPECT_FLOAT_EQ(p.value, 0.0f);
    EXPECT_TRUE(press->is_finished());
    // Being displaced counts as a stop and not as completion, so finished stays silent while ended
    // fires once.
    EXPECT_EQ(first.finished, 0);
    EXPECT_EQ(first.ended, 1);
    EXPECT_TRUE(release->is_completed());
}

TEST(Tween, TracksOfOtherKeysAndUnkeyedTracksDoNotInterfere) {
    Tweener tw;
    Prop a, b, c;
    int obj;
    auto t1 = tw.create();
    // This key and the one in t2 share the object but differ in the number, which is enough to
    // make them separate properties.
    t1->add(a.setter(), 0.0f, 1.0f, {.seconds = 1.0}, TweenKey{&obj, 1});
    t1->add(c.setter(), 0.0f, 1.0f, {.seconds = 1.0});
    auto t2 = tw.create();
    t2->add(b.setter(), 0.0f, 1.0f, {.seconds = 1.0}, TweenKey{&obj, 2});
    // Both tweens write c without a key, so neither displaces the other. The value of c is not
    // checked, since it depends on which of them writes last.
    t2->add(c.setter(), 5.0f, 6.0f, {.seconds = 1.0});
    tw.update(1.0);
    EXPECT_EQ(a.value, 1.0f);
    EXPECT_EQ(b.value, 1.0f);
    EXPECT_TRUE(t1->is_completed());
    EXPECT_TRUE(t2->is_completed());
}

// The toast: slide in, hold, slide out, all on one property in one tween. A new toast started during
// the hold must cancel the old one's pending slide-out, or that would yank the new toast away.
TEST(Tween, SequenceOnOnePropertyRunsAndANewerTweenCancelsItsPendingSteps) {
    Tweener tw;
    Prop y;
    int toast;
    const TweenKey key{&toast, 0};
    auto first = tw.create();
    first->add_from_current(y.getter(), y.setter(), 24.0f, {.seconds = 0.35}, key);
    // The delay counts from the start of the tween, not from the end of the step before: the
    // slide-out begins at 2.95 s, after a hold of 2.6 s, and ends at 3.3 s.
    first->add_from_current(y.getter(), y.setter(), -80.0f, {.seconds = 0.35, .delay = 2.95}, key);
    tw.update(0.35);
    EXPECT_EQ(y.value, 24.0f);
    tw.update(1.0);
    // The first tween is 1.35 s old and in its hold, with only the delayed step left. Starting a
    // track on the same key must drop that waiting step too.
    auto second = tw.create();
    second->add(y.setter(), -80.0f, 24.0f, {.seconds = 0.35}, key);
    tw.update(0.35);
    EXPECT_EQ(y.value, 24.0f);
    EXPECT_TRUE(first->is_finished());
    tw.update(3.0);  // past the old slide-out: the value stays
    EXPECT_EQ(y.value, 24.0f);

    // Within one tween, both steps run.
    Prop z;
    auto seq = tw.create();
    seq->add_from_current(z.getter(), z.setter(), 1.0f, {.seconds = 0.1}, key);
    seq->add_from_current(z.getter(), z.setter(), 0.0f, {.seconds = 0.1, .delay = 0.2}, key);
    // At 0.15 s the first step has ended at 0.1 and the second has yet to start at 0.2. The next
    // update goes to 0.35, past the end at 0.3.
    tw.update(0.15);
    EXPECT_EQ(z.value, 1.0f);
    tw.update(0.2);
    EXPECT_EQ(z.value, 0.0f);
    EXPECT_TRUE(seq->is_completed());
}

TEST(Tween, ExpiredGuardStopsTheTrackWithoutAnotherWrite) {
    Tweener tw;
    Prop p;
    auto owner = std::make_shared<int>(0);
    auto t = tw.create();
    t->add(p.setter(), 0.0f, 1.0f, {.seconds = 1.0}, {}, owner);
    tw.update(0.5);
    const size_t writes = p.writes.size();
    // The test holds the only shared_ptr it made, and the tween is expected to see it expire, so a
    // guard must not keep its owner alive.
    owner.reset();
    tw.update(0.5);
    EXPECT_EQ(p.writes.size(), writes);
    EXPECT_TRUE(t->is_finished());
    EXPECT_FALSE(t->is_completed());
}

TEST(Tween, CallbacksMayMakeAndKillTweensWhileTheTweenerRuns) {
    Tweener tw;
    Prop a, b, c;
    std::shared_ptr<Tween> chained, victim;
    victim = tw.create();
    victim->add(c.setter(), 0.0f, 1.0f, {.seconds = 1.0});
    auto t = tw.create();
    t->add(
        [&](float v) {
            a.value = v;
            // At the first update v is 0.5, so the kill lands while the tweener is in the middle
            // of its update. The second update kills again, which has no further effect.
            if (v > 0.4f && victim) victim->kill();  // from inside a setter
        },
        0.0f, 1.0f, {.seconds = 1.0});
    t->then([&] {
        chained = tw.create();
        chained->add(b.setter(), 0.0f, 1.0f, {.seconds = 1.0});
    });
    tw.update(0.5);
    EXPECT_TRUE(victim->is_finished());
    tw.update(0.5);
    ASSERT_TRUE(chained);
    EXPECT_TRUE(b.writes.empty());  // made during update: starts at the next one
    tw.update(0.5);
    EXPECT_FLOAT_EQ(b.value, 0.5f);
    tw.kill_all();
    EXPECT_EQ(tw.running_count(), 0u);
    EXPECT_TRUE(chained->is_finished());
}

TEST(Tween, TweensOutlivingTheirTweenerAreStopped) {
    std::shared_ptr<Tween> t;
    int ended = 0;
    // Declared outside the block so that the connection is still there when the Tweener's
    // destruction stops the tween and fires ended.
    Connection c;
    {
        Tweener tw;
        t = tw.create();
        t->add([](float) {}, 0.0f, 1.0f, {.seconds = 1.0});
        c = t->ended.connect([&] { ++ended; });
    }
    EXPECT_TRUE(t->is_finished());
    EXPECT_EQ(ended, 1);
    // A track of zero length would be due at once, so this shows that adding to a stopped tween
    // does not call the setter.
    t->add([](float) { FAIL() << "a stopped tween must not run"; }, 0.0f, 1.0f, {.seconds = 0.0});
}

TEST(Tween, InstantTweenSetsEndValuesAtOnce) {
    Prop p;
    auto t = Tween::instant();
    // No tweener or update is involved: each add writes its end value straight away, ignoring
    // delay and length, so p goes to 5 and then to 7.
    t->add_from_current(p.getter(), p.setter(), 5.0f, {.seconds = 2.0, .delay = 1.0});
    t->add_from_current(p.getter(), p.setter(), 7.0f, {.seconds = 2.0, .delay = 4.0});
    int then = 0;
    t->then([&] { ++then; });
    EXPECT_EQ(p.value, 7.0f);  // the last step's end, as after the whole animation
    EXPECT_EQ(then, 1);
    EXPECT_TRUE(t->is_completed());
}

}  // namespace
}  // namespace verdantia::engine
