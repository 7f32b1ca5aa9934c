// Input routing into the control tree: pointer filters, drawing order, captures, hover, touch, focus,
// and the tree as the interface stage of the InputRouter.

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input_router.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/color_rect.hpp"
#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"

namespace verdantia::engine::ui {
namespace {

using namespace testing;

// A control that records the pointer events it sees and takes them or not.
class Probe : public Control {
public:
    // The log is borrowed, not owned. Several probes can write to the same one, so the order of
    // its entries is the order in which the controls were asked.
    Probe(std::vector<std::string>* log, std::string name, bool takes) : _log(log), _takes(takes) {
        set_name(std::move(name));
    }

protected:
    bool _pointer_event(const PointerEvent& e) override {
        // Motion is left out of the log, so tests can compare exact lists of presses and releases.
        // The return value is the same for every action, motion included.
        if (e.action == PointerAction::Down || e.action == PointerAction::Up) _log->push_back(name());
        return _takes;
    }

private:
    std::vector<std::string>* _log;
    bool _takes;
};

// Two siblings that both fill the 200 × 200 interface, so any point lies on both. The one added
// second is drawn later and is asked first, which gives the front its name.
struct Stack {
    UiRoot ui{200, 200};
    std::vector<std::string> log;
    Probe* back;
    Probe* front;

    Stack(MouseFilter back_filter, bool back_takes, MouseFilter front_filter, bool front_takes) {
        // The tree creates and owns the probe. The pointer kept here is only for reaching it and
        // must not be deleted.
        back = ui.root().add<Probe>(&log, "back", back_takes);
        back->set_anchors_preset(AnchorPreset::FullRect);
        back->set_mouse_filter(back_filter);
        front = ui.root().add<Probe>(&log, "front", front_takes);
        front->set_anchors_preset(AnchorPreset::FullRect);
        front->set_mouse_filter(front_filter);
    }
};

TEST(Routing, PointerFiltersDecideWhoSeesAPressAndWhetherItIsConsumed) {
    struct Case {
        const char* name;
        MouseFilter back;
        bool back_takes;
        MouseFilter front;
        bool front_takes;
        // Names in the order the controls were asked, front before back.
        std::vector<std::string> seen;
        bool consumed;
    };
    // The "ignore" row sets takes on the front to true to show that the filter wins over the
    // handler. Its back probe refuses the event, yet the press counts as consumed: Stop consumes
    // whatever the handler answers.
    const Case cases[] = {
        {"stop in front keeps it from the back", MouseFilter::Stop, true, MouseFilter::Stop, false, {"front"}, true},
        {"pass in front lets the back have it",
         MouseFilter::Stop,
         true,
         MouseFilter::Pass,
         false,
         {"front", "back"},
         true},
        {"pass that takes it ends there", MouseFilter::Stop, true, MouseFilter::Pass, true, {"front"}, true},
        {"ignore is never asked", MouseFilter::Stop, false, MouseFilter::Ignore, true, {"back"}, true},
        {"passing all the way reaches the scene",
         MouseFilter::Pass,
         false,
         MouseFilter::Pass,
         false,
         {"front", "back"},
         false},
        {"nothing takes pointers: not consumed", MouseFilter::Ignore, false, MouseFilter::Ignore, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, since these presses are never released and a held pointer would
        // carry over into the next case.
        Stack s(c.back, c.back_takes, c.front, c.front_takes);
        EXPECT_EQ(press(s.ui, {50, 50}), c.consumed);
        EXPECT_EQ(s.log, c.seen);
    }
}

TEST(Routing, ChildrenOfAnIgnoringControlStillTakeThePointer) {
    UiRoot ui(200, 200);
    std::vector<std::string> log;
    // The layer covers the whole interface but ignores pointers itself. A press at (10, 10) finds
    // its 50 × 50 child, while (100, 100) meets only the layer and goes through.
    auto* layer = ui.root().add<Control>();
    layer->set_anchors_preset(AnchorPreset::FullRect);
    layer->set_mouse_filter(MouseFilter::Ignore);
    auto* child = layer->add<Probe>(&log, "child", true);
    child->set_anchors_preset(AnchorPreset::TopLeft);
    child->set_custom_minimum_size({50, 50});
    EXPECT_TRUE(click(ui, {10, 10}));
    EXPECT_FALSE(press(ui, {100, 100}));
    EXPECT_EQ(log, (std::vector<std::string>{"child", "child"}));  // its press and its release
}

TEST(Routing, DrawingOrderDecidesWhichSiblingIsOnTop) {
    // Both probes would stop and take the press, so the single name in the log tells which one was
    // on top.
    Stack s(MouseFilter::Stop, true, MouseFilter::Stop, true);
    s.back->set_draw_order(5);  // now drawn last, so hit first
    EXPECT_TRUE(press(s.ui, {50, 50}));
    EXPECT_EQ(s.log, std::vector<std::string>{"back"});
    EXPECT_EQ(s.ui.control_at({50, 50}), s.back);
}

TEST(Routing, HiddenControlsTakeNothingButTransparentOnesStillDo) {
    // The back probe passes and refuses, so a consumed press can only come from the front one.
    Stack s(MouseFilter::Pass, false, MouseFilter::Stop, true);
    s.front->hide();
    EXPECT_FALSE(press(s.ui, {50, 50}));
    s.front->show();
    s.front->set_opacity(0.0f);  // a fading overlay still catches presses
    EXPECT_TRUE(press(s.ui, {50, 50}));
}

// A button with a 10 px margin and a minimum size of 100 × 40, which puts (50, 30) on it and
// leaves (250, 150) on empty interface. Tests use these two points throughout.
struct ButtonFixture {
    UiRoot ui{300, 200};
    Button* button;
    int presses = 0;
    std::vector<std::string> events;
    // Declared last, so the connections are destroyed before the members their handlers write to.
    // The handlers capture this, so a fixture must stay where it was built.
    std::vector<Connection> keep;

    ButtonFixture() {
        button = ui.root().add<Button>("Stone");
        button->set_anchors_preset(AnchorPreset::TopLeft, 10);
        button->set_custom_minimum_size({100, 40});
        keep.push_back(button->pressed.connect([this] { ++presses; }));
        keep.push_back(button->button_down.connect([this] { events.push_back("down"); }));
        keep.push_back(button->button_up.connect([this] { events.push_back("up"); }));
        ui.layout();
    }
};

TEST(Routing, AButtonIsPressedOnlyWhenReleasedOverIt) {
    ButtonFixture f;
    EXPECT_TRUE(click(f.ui, {50, 30}));
    EXPECT_EQ(f.presses, 1);

    // Down on it, dragged off and released outside: its release is still consumed, but no press.
    EXPECT_TRUE(press(f.ui, {50, 30}));
    EXPECT_EQ(f.button->draw_state(), ButtonState::Pressed);
    // The move is consumed although the point is off the button, because the button holds the
    // pointer from press to release. It still stops looking pressed while the pointer is outside.
    EXPECT_TRUE(move(f.ui, {250, 150}));
    EXPECT_EQ(f.button->draw_state(), ButtonState::Normal);
    EXPECT_TRUE(release(f.ui, {250, 150}));
    EXPECT_EQ(f.presses, 1);
    // One down and up pair for the click and one for the drag. The up signal comes with every
    // release of a held button, while pressed needs the release to be over it.
    EXPECT_EQ(f.events, (std::vector<std::string>{"down", "up", "down", "up"}));

    // A disabled button takes presses from the scene but does nothing.
    f.button->set_disabled(true);
    EXPECT_TRUE(click(f.ui, {50, 30}));
    EXPECT_EQ(f.presses, 1);
    EXPECT_EQ(f.button->draw_state(), ButtonState::Disabled);
}

TEST(Routing, HoverFollowsTheMouseThroughPassingOverlays) {
    ButtonFixture f;
    // Added after the button, so it lies above it and is met first when the hover is looked up.
    auto* overlay = f.ui.root().add<Control>();
    overlay->set_anchors_preset(AnchorPreset::FullRect);
    overlay->set_mouse_filter(MouseFilter::Pass);
    int entered = 0, exited = 0;
    auto c1 = f.button->mouse_entered.connect([&] { ++entered; });
    auto c2 = f.button->mouse_exited.connect([&] { ++exited; });
    move(f.ui, {40, 30});
    EXPECT_TRUE(f.button->is_hovered());
    EXPECT_EQ(f.button->draw_state(), ButtonState::Hover);
    EXPECT_EQ(f.ui.hovered(), f.button);
    // A move within the button must not report entering again, which is why both counters end at 1
    // after three moves.
    move(f.ui, {45, 35});
    move(f.ui, {250, 150});
    EXPECT_FALSE(f.button->is_hovered());
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
    // A stopping overlay takes the hover away.
    overlay->set_mouse_filter(MouseFilter::Stop);
    move(f.ui, {40, 30});
    EXPECT_FALSE(f.button->is_hovered());
}

TEST(Routing, TouchesPressButtonsOnceAndTheirMouseCopiesNeverSlipThrough) {
    ButtonFixture f;
    EXPECT_TRUE(f.ui.handle_input(InputEvent::touch(0, true, {50, 30})));
    InputEvent copy = InputEvent::mouse_button(MouseButton::Left, true, {50, 30});
    // This flag marks the mouse event as the copy of a touch. Without it the tree would have to
    // treat the event as a second, separate press.
    copy.emulated_from_touch = true;
    EXPECT_TRUE(f.ui.handle_input(copy));  // consumed, not delivered again
    EXPECT_TRUE(f.ui.handle_input(InputEvent::touch_drag(0, {55, 32}, {5, 2})));
    EXPECT_TRUE(f.ui.handle_input(InputEvent::touch(0, false, {55, 32})));
    // The same event is reused as the release, still at (50, 30) although the finger has moved to
    // (55, 32). The touch alone makes the press count, so it ends at 1.
    copy.pressed = false;
    EXPECT_TRUE(f.ui.handle_input(copy));
    EXPECT_EQ(f.presses, 1);
    // A touch elsewhere is the scene's, and so is its mouse copy.
    EXPECT_FALSE(f.ui.handle_input(InputEvent::touch(1, true, {250, 150})));
    InputEvent elsewhere = InputEvent::mouse_button(MouseButton::Left, true, {250, 150});
    elsewhere.emulated_from_touch = true;
    EXPECT_FALSE(f.ui.handle_input(elsewhere));
}

TEST(Routing, KeysGoToTheFocusedControlOnly) {
    ButtonFixture f;
    const InputEvent space = InputEvent::key_event(SDLK_SPACE, true);
    EXPECT_FALSE(f.ui.handle_input(space));  // nothing focused yet
    click(f.ui, {50, 30});                   // a focusable button takes focus when pressed
    EXPECT_TRUE(f.button->has_focus());
    EXPECT_TRUE(f.ui.handle_input(space));
    // One press from the click and one from the space key, which counts on the key going down
    // since no key release is sent.
    EXPECT_EQ(f.presses, 2);
    // The button has no use for Escape, so the key stays unconsumed even while the button has
    // focus.
    EXPECT_FALSE(f.ui.handle_input(InputEvent::key_event(SDLK_ESCAPE, true)));
    // A press on the scene drops the focus.
    EXPECT_FALSE(press(f.ui, {250, 150}));
    EXPECT_EQ(f.ui.focused(), nullptr);
    // A button that never takes focus does not get it by being pressed.
    f.button->set_focus_mode(FocusMode::None);
    click(f.ui, {50, 30});
    EXPECT_FALSE(f.button->has_focus());
}

TEST(Routing, AButtonMayFreeItselfFromItsOwnHandler) {
    ButtonFixture f;
    // Watches the button's lifetime without touching it. After the click f.button points to freed
    // memory, so the checks below go through this token and the root instead.
    std::weak_ptr<void> life = f.button->life_token();
    // Deletion is queued, so the button outlives the signal it is still sending. It is gone by the
    // time the click returns.
    auto c = f.button->pressed.connect([&] { f.button->queue_free(); });
    EXPECT_TRUE(click(f.ui, {50, 30}));
    EXPECT_TRUE(life.expired());
    EXPECT_EQ(f.ui.root().child_count(), 0u);
    EXPECT_FALSE(click(f.ui, {50, 30}));
    f.ui.render();  // its old area is repainted without it
}

TEST(Routing, HidingTheHolderOfAPressCancelsIt) {
    ButtonFixture f;
    press(f.ui, {50, 30});
    EXPECT_TRUE(f.button->is_held());
    // Hiding ends the hold at once and sends the up signal without pressed, so whoever reacted to
    // down still gets its counterpart.
    f.button->hide();
    EXPECT_FALSE(release(f.ui, {50, 30}));  // nothing holds the pointer any more
    EXPECT_FALSE(f.button->is_held());
    EXPECT_EQ(f.presses, 0);
    EXPECT_EQ(f.events, (std::vector<std::string>{"down", "up"}));
}

// The whole path: first-stage camera, the tree, then the tools.
TEST(Routing, WhatAControlConsumesNeverReachesTheTools) {
    ButtonFixture f;
    InputRouter router;
    int camera = 0, tools = 0;
    // A first-stage listener returns nothing and so cannot consume. It sees all four events, two
    // for each point.
    auto c1 = router.add_first_stage_listener([&](const InputEvent&) { ++camera; });
    auto c2 = router.add_interface([&](const InputEvent& e) { return f.ui.handle_input(e); });
    // Reached only when the interface returns false, which happens here for the two events at
    // (250, 150).
    auto c3 = router.add_unhandled_listener([&](const InputEvent&) {
        ++tools;
        return true;
    });
    for (glm::vec2 p : {glm::vec2(50, 30), glm::vec2(250, 150)}) {
        router.route(InputEvent::mouse_button(MouseButton::Left, true, p));
        router.route(InputEvent::mouse_button(MouseButton::Left, false, p));
    }
    EXPECT_EQ(camera, 4);
    EXPECT_EQ(tools, 2);  // only the press and release on the empty area
    EXPECT_EQ(f.presses, 1);
}

}  // namespace
}  // namespace verdantia::engine::ui
