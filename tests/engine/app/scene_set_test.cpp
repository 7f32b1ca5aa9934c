// The scenes a run switches between: who is built when, who is kept, and whose commands are whose.

#include "engine/app/scene_set.hpp"

#include <gtest/gtest.h>

namespace verdantia::engine {
namespace {

// Kept apart from the scenes so that the numbers can still be read after a scene has been
// destroyed.
struct Counts {
    int built = 0;
    int destroyed = 0;
};

// Reports its own construction and destruction, which makes the set's decisions to build, keep or
// drop a scene countable.
class CountingScene : public AppScene {
public:
    explicit CountingScene(Counts& c) : counts_(c) { ++counts_.built; }
    ~CountingScene() override { ++counts_.destroyed; }
    void handle_input(const InputEvent&) override {}
    void frame_update(double) override {}
    Scene& render_scene(int, int) override { return scene_; }
    void scene_entered() override { ++entered; }
    int entered = 0;

private:
    // Only a reference, so the Counts must outlive the scene. The tests declare them before the
    // SceneSet, which therefore is destroyed first.
    Counts& counts_;
    Scene scene_;
};

ScenarioCommandShape command(const char* name) { return {name, {}, false, ""}; }

TEST(SceneSet, KeptSceneStaysAsItWasAndTheOtherIsBuiltAnewEachTime) {
    Counts main_counts, bench_counts;
    SceneSet set;
    // The final argument decides what happens on leaving: true keeps the scene alive, false
    // destroys it and calls the factory again at the next entry.
    set.add("main", [&] { return std::make_unique<CountingScene>(main_counts); }, {command("state_hash")}, true);
    set.add("bench", [&] { return std::make_unique<CountingScene>(bench_counts); }, {command("bench_stats")}, false);
    int entries = 0;
    // The set reports an entry only through this hook, and the hook passes it on to the scene.
    // Without that call the entered counter would stay at zero.
    set.on_entered = [&](AppScene& s) {
        ++entries;
        s.scene_entered();
    };
    EXPECT_EQ(main_counts.built, 0);  // nothing is built before it is needed
    ASSERT_TRUE(set.start("main"));
    AppScene* main = set.current();
    EXPECT_EQ(set.current_name(), "main");

    // A scene asks through its host; the switch waits for the loop.
    ASSERT_TRUE(main->host.request_scene);
    EXPECT_TRUE(main->host.request_scene("bench"));
    // The request is only noted, so a scene may ask for a switch from within its own code without
    // being replaced under its feet. apply_pending() makes the change.
    EXPECT_EQ(set.current(), main);
    EXPECT_TRUE(set.switch_pending());
    EXPECT_TRUE(set.apply_pending());
    EXPECT_EQ(set.current_name(), "bench");
    EXPECT_EQ(bench_counts.built, 1);
    EXPECT_EQ(main_counts.destroyed, 0);

    EXPECT_TRUE(set.request("main"));
    EXPECT_TRUE(set.apply_pending());
    EXPECT_EQ(set.current(), main);  // the very scene the player left
    EXPECT_EQ(static_cast<CountingScene*>(main)->entered, 2);
    EXPECT_EQ(bench_counts.destroyed, 1);

    EXPECT_TRUE(set.request("bench"));
    EXPECT_TRUE(set.apply_pending());
    EXPECT_EQ(bench_counts.built, 2);
    // One entry each for the start, the bench, the return to main and the second bench. A kept
    // scene is entered again though it is not rebuilt.
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(main_counts.built, 1);
}

TEST(SceneSet, UnknownNamesAndFailedBuildsLeaveThePlayerWhereTheyWere) {
    Counts counts;
    SceneSet set;
    set.add("main", [&] { return std::make_unique<CountingScene>(counts); }, {}, true);
    set.add("broken", [] { return std::unique_ptr<AppScene>(); }, {}, false);
    ASSERT_TRUE(set.start("main"));
    AppScene* main = set.current();
    const uint64_t generation = set.generation();
    // An unknown name is refused on the spot and leaves nothing pending, so apply_pending() has
    // nothing to do and returns false.
    EXPECT_FALSE(set.request("nowhere"));
    EXPECT_FALSE(set.apply_pending());
    // The name is known, so the request is accepted. The failure shows only when the factory
    // returns null, and by then the current scene must not have been given up.
    EXPECT_TRUE(set.request("broken"));
    EXPECT_FALSE(set.apply_pending());
    EXPECT_EQ(set.current(), main);
    // The generation must not move on a failed switch, or a caller comparing it would take the
    // same scene for a new one.
    EXPECT_EQ(set.generation(), generation);
    EXPECT_FALSE(set.start("nowhere"));
}

TEST(SceneSet, EveryScenesCommandsAreKnownAndTheirOwnerNamed) {
    Counts a, b;
    SceneSet set;
    set.add("main", [&] { return std::make_unique<CountingScene>(a); }, {command("state_hash"), command("ui_click")},
            true);
    set.add("bench", [&] { return std::make_unique<CountingScene>(b); }, {command("bench_snap"), command("ui_click")},
            false);
    // Works before any scene is built, because the commands are registered along with the factory.
    // They come in the order of registration: state_hash, ui_click, bench_snap.
    const std::vector<ScenarioCommandShape> all = set.all_commands();
    ASSERT_EQ(all.size(), 3u);  // a name both scenes have is listed once
    EXPECT_EQ(all[0].name, "state_hash");
    EXPECT_EQ(all[2].name, "bench_snap");
    ASSERT_TRUE(set.start("main"));
    // Names the scene that has the command when the running one lacks it. An empty string means
    // there is no other scene to name.
    EXPECT_EQ(set.other_owner("bench_snap"), "bench");
    EXPECT_EQ(set.other_owner("state_hash"), "");
    EXPECT_EQ(set.other_owner("ui_click"), "");  // the running scene has it too
    set.request("bench");
    set.apply_pending();
    EXPECT_EQ(set.other_owner("state_hash"), "main");
    EXPECT_EQ(set.other_owner("bench_snap"), "");
}

}  // namespace
}  // namespace verdantia::engine
