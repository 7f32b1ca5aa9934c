// The photo-mode overlay in an interface of its own, its clock advanced by hand.

#include "game/ui/photo_mode_overlay.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/platform/platform.hpp"
#include "engine/ui/ui_root.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game::photo_overlay_test {
namespace {

using engine::InputEvent;

// Shows the overlay and runs its clock for one second before a test begins. The bottom bar's
// fade-in is over within 0.35 s, so tests start from a settled screen.
struct OverlayHarness {
    explicit OverlayHarness(float scale = 1.0f, glm::ivec2 size = {960, 960}) : ui(size.x, size.y) {
        engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir()));
        // The overlay takes its scale while it is being built, so the override is needed only
        // around add. It goes back to -1 at once so that it does not reach the next test, while
        // the overlay keeps what it took: built at 1.38, its toast still rests at -110.4.
        ZenTheme::set_ui_scale_override(scale);
        overlay = ui.root().add<PhotoModeOverlay>();
        ZenTheme::set_ui_scale_override(-1.0f);
        overlay->show_photo_mode();
        advance(1.0);
    }
    // The last step is cut to the time that remains, and the 1e-9 keeps rounding in the sum of the
    // 0.01 s steps from adding a sliver of a frame. With 0 seconds no update runs and only the
    // layout is refreshed.
    void advance(double seconds) {
        // In steps, as frames come.
        for (double t = 0.0; t < seconds - 1e-9; t += 0.01) ui.update(std::min(0.01, seconds - t));
        ui.layout();
    }
    // The alpha of the interface image at a pixel.
    int alpha_at(int x, int y) {
        ui.render();
        // Rows are stride bytes apart and a pixel takes four bytes, the last of them alpha.
        return ui.pixels()[static_cast<size_t>(y) * ui.stride() + static_cast<size_t>(x) * 4 + 3];
    }
    // Sends the release too, so that no press stays held for the next call, but reports only
    // whether the press was taken.
    bool press_consumed(glm::vec2 at) {
        const bool taken = ui.handle_input(InputEvent::mouse_button(engine::MouseButton::Left, true, at));
        ui.handle_input(InputEvent::mouse_button(engine::MouseButton::Left, false, at));
        return taken;
    }
    // Lays out first, because the size and transform of a control just added or resized are stale
    // until then.
    glm::vec2 centre_of(const engine::ui::Control& c) {
        ui.layout();
        return c.global_transform().apply(c.size() * 0.5f);
    }

    engine::ui::UiRoot ui;
    // Points into the tree under ui, so it is valid only as long as ui is.
    PhotoModeOverlay* overlay = nullptr;
};

TEST(PhotoModeOverlay, ASecondToastStopsTheFirstAndStaysItsWholeTime) {
    OverlayHarness h;
    PhotoModeOverlay& o = *h.overlay;
    EXPECT_EQ(o.toast_panel->opacity(), 0.0f);
    EXPECT_FLOAT_EQ(o.toast_panel->translation().y, -80.0f);

    o.show_toast("Saved: first.png");
    h.advance(1.0);
    // One second is past the slide-in and well inside the hold, so the panel stands at its shown
    // place, 24 px down.
    EXPECT_FLOAT_EQ(o.toast_panel->translation().y, 24.0f);
    EXPECT_EQ(o.toast_panel->opacity(), 1.0f);

    o.show_toast("Saved: second.png");
    EXPECT_EQ(o.toast_label->text(), "Saved: second.png");
    EXPECT_FLOAT_EQ(o.toast_panel->translation().y, -80.0f) << "the new text comes in from above";
    EXPECT_EQ(o.toast_panel->opacity(), 0.0f);
    // The back curve overshoots: opacity never leaves [0, 1] on the way.
    for (int i = 0; i < 40; ++i) {
        h.advance(0.01);
        EXPECT_GE(o.toast_panel->opacity(), 0.0f);
        EXPECT_LE(o.toast_panel->opacity(), 1.0f);
    }
    // Had the first kept going it would be leaving now (at its 3.3 s); the second holds until 2.95 s.
    h.advance(2.9 - 0.4);
    // The 40 steps of 0.01 s and the 2.5 s after them make 2.9 s for the second toast, just inside
    // its hold. The same moment is 3.9 s after the first was shown, so a first animation left
    // running would already have hidden the panel they share.
    EXPECT_FLOAT_EQ(o.toast_panel->translation().y, 24.0f);
    EXPECT_EQ(o.toast_panel->opacity(), 1.0f);
    h.advance(0.2);  // 3.1 s: on its way out
    EXPECT_LT(o.toast_panel->opacity(), 1.0f);
    h.advance(0.21);  // past 3.3 s: gone
    EXPECT_EQ(o.toast_panel->opacity(), 0.0f);
    EXPECT_FLOAT_EQ(o.toast_panel->translation().y, -80.0f);
}

TEST(PhotoModeOverlay, OneModalAtMostClosedOnlyByItsButtons) {
    OverlayHarness h;
    PhotoModeOverlay& o = *h.overlay;
    int first = 0, second = 0;
    // Asking again while a dialog is open replaces the dialog and its callback: the first callback
    // must never run, even when Allow is pressed later.
    o.show_permission_modal([&] { ++first; });
    o.show_permission_modal([&] { ++second; });
    h.advance(0.0);
    int modals = 0;
    // Counts children by name, because perm_dialog points at one dialog only and would not reveal
    // an older one left in the tree.
    for (size_t i = 0; i < o.child_count(); ++i) modals += o.child(i)->name() == "perm_dialog";
    EXPECT_EQ(modals, 1);
    ASSERT_TRUE(o.perm_dialog);
    EXPECT_EQ(o.child(o.child_count() - 1), o.perm_dialog) << "on top of everything";

    // No key and no press beside it close it; a press on it is taken.
    h.ui.handle_input(InputEvent::key_event(SDLK_ESCAPE, true));
    h.ui.handle_input(InputEvent::key_event(SDLK_RETURN, true));
    // The dialog does not block the screen around it: a press outside its box goes on to whatever
    // lies beneath.
    EXPECT_FALSE(h.press_consumed({100.0f, 300.0f}));
    EXPECT_TRUE(h.press_consumed(h.centre_of(*o.perm_dialog)));
    ASSERT_TRUE(o.perm_dialog);

    auto* allow = o.perm_dialog->find_child("btn_perm_allow");
    ASSERT_TRUE(allow);
    EXPECT_TRUE(h.press_consumed(h.centre_of(*allow)));
    h.advance(0.0);
    // The pointer must be cleared along with the child. If only the child went, perm_dialog would
    // dangle and the next request would work on a dead control.
    EXPECT_EQ(o.perm_dialog, nullptr);
    EXPECT_EQ(o.find_child("perm_dialog"), nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // A dialog can be opened again after one has closed, with a fresh callback that Cancel leaves
    // uncalled.
    o.show_permission_modal([&] { ++second; });
    auto* cancel = o.perm_dialog->find_child("btn_perm_cancel");
    ASSERT_TRUE(cancel);
    h.press_consumed(h.centre_of(*cancel));
    h.advance(0.0);
    EXPECT_EQ(o.perm_dialog, nullptr);
    EXPECT_EQ(second, 1) << "Cancel only closes it";
}

TEST(PhotoModeOverlay, PressesPassThroughAllButTheBottomBar) {
    OverlayHarness h;
    PhotoModeOverlay& o = *h.overlay;
    // The toast and the flash are both running 0.1 s later, so the presses below meet the overlay
    // with its passing layers still on screen.
    o.show_toast("Saved: a.png");
    o.play_shutter_flash();
    h.advance(0.1);
    EXPECT_FALSE(h.press_consumed({480.0f, 480.0f})) << "the empty screen, under the flash";
    EXPECT_FALSE(h.press_consumed(h.centre_of(*o.top_bar)));
    EXPECT_FALSE(h.press_consumed({40.0f, 40.0f})) << "a bracket";
    int shutters = 0, exits = 0;
    // The overlay holds the connection from here on. The handlers count into locals by reference,
    // so no signal may fire after the test body ends.
    o.own(o.shutter_pressed.connect([&] { ++shutters; }));
    o.own(o.exit_pressed.connect([&] { ++exits; }));
    EXPECT_TRUE(h.press_consumed(h.centre_of(*o.btn_shutter)));
    EXPECT_TRUE(h.press_consumed(h.centre_of(*o.btn_exit)));
    // Between the buttons, on the bar itself.
    const glm::vec2 bar = h.centre_of(*o.bottom_bar);
    // Two pixels above the bar's lower edge, where no button reaches. The bar takes the press
    // itself, and the counts below show that neither button fired a second time.
    EXPECT_TRUE(h.press_consumed({bar.x, bar.y + o.bottom_bar->size().y * 0.5f - 2.0f}));
    EXPECT_EQ(shutters, 1);
    EXPECT_EQ(exits, 1);
}

TEST(PhotoModeOverlay, TheFlashFadesAndHidesAndTheBarFadesIn) {
    OverlayHarness h;
    PhotoModeOverlay& o = *h.overlay;
    EXPECT_FALSE(o.flash_rect->is_visible());
    o.play_shutter_flash();
    EXPECT_TRUE(o.flash_rect->is_visible());
    EXPECT_EQ(o.flash_rect->opacity(), 1.0f);
    h.advance(0.17);
    EXPECT_GT(o.flash_rect->opacity(), 0.0f);
    EXPECT_LT(o.flash_rect->opacity(), 0.5f) << "cubic, easing out";
    h.advance(0.2);
    // 0.37 s after the flash began it must be hidden, not merely transparent.
    EXPECT_FALSE(o.flash_rect->is_visible());

    o.hide_photo_mode();
    EXPECT_FALSE(o.is_visible());
    o.show_photo_mode();
    // The harness had already brought the bar to full opacity, so a value of 0 here proves that
    // showing again restarts the fade.
    EXPECT_EQ(o.bottom_bar->opacity(), 0.0f);
    h.advance(0.15);
    EXPECT_GT(o.bottom_bar->opacity(), 0.5f);
    h.advance(0.2);
    EXPECT_EQ(o.bottom_bar->opacity(), 1.0f);
}

TEST(PhotoModeOverlay, BracketsKeepTheirPixelsAtEveryScaleWhileTheBarsGrow) {
    float bar_height[2] = {0.0f, 0.0f};
    int i = 0;
    for (float scale : {1.0f, 1.38f}) {
        SCOPED_TRACE(scale);
        OverlayHarness h(scale, {960, 720});
        for (glm::ivec2 size : {glm::ivec2(960, 720), glm::ivec2(720, 960)}) {
            h.ui.resize(size.x, size.y);
            h.advance(0.0);
            // The right and bottom brackets mirror the left and top ones, 38 px in from their
            // edges. In a 960 × 720 window their shared corner is at (922, 682), and after the
            // resize to 720 × 960 it is at (682, 922).
            const int r = size.x - 38, b = size.y - 38;
            // On each arm, near its end; past its end and inside the corner, nothing.
            EXPECT_GT(h.alpha_at(38 + 22, 38), 0);
            // An arm has ink 22 px from its corner and none at 28 px, so its end lies between the
            // two. These distances carry no scale factor, which is what holds the brackets to the
            // same pixels at 1.38.
            EXPECT_GT(h.alpha_at(38, 38 + 22), 0);
            EXPECT_EQ(h.alpha_at(38 + 28, 38), 0);
            EXPECT_EQ(h.alpha_at(38 + 10, 38 + 10), 0);
            EXPECT_GT(h.alpha_at(r - 22, b), 0);
            EXPECT_GT(h.alpha_at(r, b - 22), 0);
            EXPECT_EQ(h.alpha_at(r, b - 28), 0);
            EXPECT_GT(h.alpha_at(r - 22, 38), 0);
            EXPECT_GT(h.alpha_at(38, b - 22), 0);
        }
        // One height for each scale, taken after both window sizes, so the two entries compare the
        // same portrait layout.
        bar_height[i++] = h.overlay->bottom_bar->size().y;
        EXPECT_FLOAT_EQ(h.overlay->toast_rest_y(), -80.0f * scale);
        // Font sizes are rounded to whole pixels: 13 × 1.38 = 17.94 gives 18.
        EXPECT_FLOAT_EQ(h.overlay->toast_label->font_size(), std::round(13.0f * scale));
    }
    // Asks for a growth of 1.3 rather than the full 1.38, which leaves room for parts of the bar
    // that round or do not scale.
    EXPECT_GT(bar_height[1], bar_height[0] * 1.3f);
}

}  // namespace
}  // namespace verdantia::game::photo_overlay_test
