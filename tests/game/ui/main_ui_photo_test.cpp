// The coordinator's photo mode without GL: its keys and buttons through the input path, the capture as
// the loop hands it a frame, the phone's permission and each device's save into a private storage folder.
// Saves run at once (no worker pool), so each is done when the frame after the capture has run.

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/async/scheduler.hpp"
#include "engine/input/input_router.hpp"
#include "engine/platform/platform.hpp"
#include "game/ui/main_ui.hpp"
#include "game/ui/photo_mode_overlay.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game::main_ui_photo_test {
namespace {

namespace fs = std::filesystem;
using engine::InputEvent;
using engine::InputRouter;

// The clock handed to the interface. tm_year counts from 1900, so 125 is 2025, and tm_mon stays 0
// for January; saved names therefore carry 20250101_120000.
std::tm noon_1_january_2025() {
    std::tm t{};
    t.tm_year = 125;
    t.tm_mday = 1;
    t.tm_hour = 12;
    return t;
}

// A frame as the loop would hand it over: a gradient, opaque.
engine::Image drawn_frame() {
    engine::Image f(32, 20);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            uint8_t* p = f.pixel(x, y);
            // The largest values are 31 * 8 = 248 and 19 * 12 = 228, so neither cast wraps. Each
            // pixel gets its own red and green pair, so a flipped or shifted picture can't compare
            // equal.
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 12);
            p[2] = 77;
            p[3] = 255;
        }
    return f;
}

// Builds a MainUI on a private temporary folder and plays the loop's part for it. After routing
// their input, key, tap and click run one zero-length frame, so a test sees the result without
// time passing. They return the stage that took the press, not the release.
class PhotoHarness {
public:
    explicit PhotoHarness(engine::DeviceKind device) {
        // mkdtemp overwrites the six X in place with a unique ending, so it needs this writable
        // string, and root can only be taken from it afterwards.
        std::string pattern = (fs::path(testing::TempDir()) / "verdantia_ui_photo_XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        engine::PlatformInfo p = engine::make_platform(device, root / "data");
        engine::use_storage_dir(p, root / "storage");
        // The platform is shared state, so it is set before the interface is built, and each
        // harness sets its own device and folders again.
        engine::set_platform(p);
        ZenTheme::set_ui_scale_override(-1.0f);
        ui.emplace(scheduler, nullptr, glm::ivec2(960, 960), MainUI::StartScreen::Diorama);
        ui->photo_platform = p;
        // A fixed clock gives every shot the same time stamp, so file names are predictable and a
        // second shot must find a free name.
        ui->photo_clock = noon_1_january_2025;
        ui->connect_input(router);
        // Stands in for the tools below the interface. It takes pointer events and refuses keys,
        // so a tap that misses the interface ends as Unhandled, while a key does so only if the
        // coordinator took it; a key nobody wants ends as None.
        tools = router.add_unhandled_listener([this](const InputEvent& e) {
            if (e.type == engine::InputType::Key) return false;
            ++tool_events;
            return true;
        });
        frame(0.0);
        frame(1.0);
    }
    ~PhotoHarness() {
        // The interface goes before its folder does, while scheduler and router still exist. The
        // error_code overload reports a failed removal through ec instead of throwing out of the
        // destructor.
        ui.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void frame(double dt) {
        // Due tasks run before the interface updates, so what they change can be taken up in the
        // same frame.
        scheduler.run_frame(dt);
        ui->frame_update(dt);
    }
    // The loop's part: the frame drawn without the interface, handed over, then the next frame.
    void loop_captures() {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(ui->wants_capture());
        EXPECT_FALSE(ui->is_visible()) << "the interface is not in the picture";
        ui->frame_captured(drawn_frame());
        frame(1.0 / 60.0);
    }
    InputRouter::Stage key(int32_t keycode) {
        const auto r = router.route(InputEvent::key_event(keycode, true));
        router.route(InputEvent::key_event(keycode, false));
        frame(0.0);
        return r.consumed_by;
    }
    InputRouter::Stage tap(glm::vec2 at) {
        const auto down = router.route(InputEvent::mouse_button(engine::MouseButton::Left, true, at));
        router.route(InputEvent::mouse_button(engine::MouseButton::Left, false, at));
        frame(0.0);
        return down.consumed_by;
    }
    InputRouter::Stage click(const std::string& name) {
        // Controls may have been shown or moved since the last layout, so it is brought up to date
        // before a position is read from it.
        ui->ui().layout();
        const engine::ui::Control* c = ui->ui().root().find_child(name);
        EXPECT_TRUE(c && c->is_visible_in_tree()) << name;
        if (!c) return InputRouter::Stage::None;
        // Half the size is the centre in the control's own coordinates; the global transform turns
        // it into the window position the router expects.
        return tap(c->global_transform().apply(c->size() * 0.5f));
    }
    PhotoModeOverlay& overlay() { return *ui->photo_overlay; }
    std::string toast() { return overlay().toast_label->text(); }
    fs::path storage() const { return root / "storage"; }
    // The picture at `path` is the frame handed over.
    static bool holds_the_frame(const fs::path& path) {
        // drawn_frame builds the same bytes on each call, so the expected picture needn't be kept.
        // A file that yields no image counts as a mismatch.
        const std::optional<engine::Image> image = engine::load_png(path);
        return image && image->rgba == drawn_frame().rgba;
    }

    fs::path root;
    engine::Scheduler scheduler;
    std::optional<MainUI> ui;
    InputRouter router;
    engine::Connection tools;
    int tool_events = 0;
};

const std::string NAME = "Verdantia_20250101_120000.png";
const std::string NAME_2 = "Verdantia_20250101_120000_2.png";

// All four shots carry the same time stamp, so the names run from no suffix to _2, _3 and _4. A
// save that replaced an earlier file would leave a later number missing.
TEST(MainUiPhoto, KeysEnterShootAndLeaveAndEachShotIsSavedWithoutReplacingOne) {
    PhotoHarness h(engine::DeviceKind::Desktop);
    MainUI& ui = *h.ui;
    std::vector<bool> changes;
    engine::Connection c = ui.photo_mode_changed.connect([&](bool on) { changes.push_back(on); });
    EXPECT_EQ(h.key(SDLK_p), InputRouter::Stage::Unhandled);
    ASSERT_TRUE(ui.is_in_photo_mode);
    EXPECT_FALSE(ui.action_dock->is_visible());
    EXPECT_TRUE(h.overlay().is_visible_in_tree());

    for (int32_t shutter : {SDLK_SPACE, SDLK_RETURN}) {
        SCOPED_TRACE(shutter);
        EXPECT_EQ(h.key(shutter), InputRouter::Stage::Unhandled);
        EXPECT_TRUE(ui.is_photo_busy());
        // A second shutter during the capture only logs a line.
        EXPECT_EQ(ui.press_shutter(), MainUI::ShutterOutcome::Busy);
        h.loop_captures();
        EXPECT_TRUE(ui.is_visible());
        EXPECT_FALSE(ui.wants_capture());
        EXPECT_TRUE(h.overlay().flash_rect->is_visible()) << "the flash comes after the capture";
        EXPECT_FALSE(ui.is_photo_busy());
    }
    const fs::path folder = h.storage() / "Pictures" / "Verdantia";
    EXPECT_EQ(h.toast(), "Saved: " + NAME_2);
    // Two shots give two outcomes, in order; the refused presses in between add none.
    EXPECT_EQ(ui.take_photo_outcomes(), (std::vector<std::string>{"photo saved " + (folder / NAME).string(),
                                                                   "photo saved " + (folder / NAME_2).string()}));
    EXPECT_TRUE(PhotoHarness::holds_the_frame(folder / NAME));
    EXPECT_TRUE(PhotoHarness::holds_the_frame(folder / NAME_2));

    // The shutter button, then P in photo mode: shots, not a second entry.
    EXPECT_EQ(h.click("btn_shutter"), InputRouter::Stage::Interface);
    h.loop_captures();
    EXPECT_EQ(h.key(SDLK_p), InputRouter::Stage::Unhandled);
    h.loop_captures();
    // The button's shot took _3, so _4 proves that P in photo mode took one as well.
    EXPECT_TRUE(fs::exists(folder / "Verdantia_20250101_120000_4.png"));

    EXPECT_EQ(h.key(SDLK_ESCAPE), InputRouter::Stage::Unhandled);
    EXPECT_FALSE(ui.is_in_photo_mode);
    EXPECT_FALSE(h.overlay().is_visible());
    EXPECT_TRUE(ui.action_dock->is_visible());
    // One entry and one exit, although P was pressed twice.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui.press_shutter(), MainUI::ShutterOutcome::NotInPhotoMode);
    // F12 and Print Screen enter it too; the exit button leaves.
    for (int32_t enter : {SDLK_F12, SDLK_PRINTSCREEN}) {
        EXPECT_EQ(h.key(enter), InputRouter::Stage::Unhandled);
        EXPECT_TRUE(ui.is_in_photo_mode);
        EXPECT_EQ(h.click("btn_exit"), InputRouter::Stage::Interface);
        EXPECT_FALSE(ui.is_in_photo_mode);
    }
}

TEST(MainUiPhoto, ThePhotoKeysRestWhileThePhotoButtonIsLocked) {
    PhotoHarness h(engine::DeviceKind::Desktop);
    h.ui->set_interaction_locked(true);
    // The refusal text doubles as the test for entry: here it names the reason, and once unlocked
    // it is empty and the same key works.
    EXPECT_EQ(h.ui->photo_refusal(), "the photo button is locked");
    for (int32_t k : {SDLK_p, SDLK_F12, SDLK_PRINTSCREEN}) {
        EXPECT_EQ(h.key(k), InputRouter::Stage::None) << k;
        EXPECT_FALSE(h.ui->is_in_photo_mode);
    }
    h.ui->set_interaction_locked(false);
    EXPECT_EQ(h.ui->photo_refusal(), "");
    EXPECT_EQ(h.key(SDLK_p), InputRouter::Stage::Unhandled);
    EXPECT_TRUE(h.ui->is_in_photo_mode);
}

TEST(MainUiPhoto, InPhotoModeTheEmptyScreenPassesThroughAndTheBarTakesPresses) {
    PhotoHarness h(engine::DeviceKind::Desktop);
    h.ui->enter_photo_mode();
    h.frame(1.0);
    EXPECT_EQ(h.tap({480.0f, 400.0f}), InputRouter::Stage::Unhandled) << "behind the overlay";
    EXPECT_EQ(h.tool_events, 2) << "the press and its release";
    h.ui->ui().layout();
    const engine::ui::Control& bar = *h.overlay().bottom_bar;
    const glm::vec2 edge = bar.global_transform().apply(glm::vec2(bar.size().x * 0.5f, 3.0f));
    EXPECT_EQ(h.tap(edge), InputRouter::Stage::Interface);
    EXPECT_EQ(h.tool_events, 2);
    // The tool keys rest too.
    EXPECT_EQ(h.key(SDLK_3), InputRouter::Stage::None);
    EXPECT_FALSE(h.ui->spring_active());
}

TEST(MainUiPhoto, APhoneAsksOnceAndWaitsForTheAnswer) {
    struct Case {
        const char* name;
        const char* button;  // pressed in the modal
        bool grants;         // the system's answer to the request
        std::string toast;
        std::string outcome;
    };
    const std::string saved_in = "Pictures/Verdantia/" + NAME;
    const Case cases[] = {
        {"allowed", "btn_perm_allow", true, "Saved to Phone Gallery", "photo saved "},
        {"refused by the system", "btn_perm_allow", false, "Gallery access was not granted",
         "photo failed \"Gallery access was not granted\""},
        {"cancelled", "btn_perm_cancel", true, "", "photo canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh harness, since a granted permission is remembered and the next
        // shutter press no longer asks.
        PhotoHarness h(engine::DeviceKind::Phone);
        MainUI& ui = *h.ui;
        ui.photo_platform.grants_permission_requests = c.grants;
        ui.enter_photo_mode();
        EXPECT_EQ(ui.press_shutter(), MainUI::ShutterOutcome::PermissionAsked);
        EXPECT_FALSE(ui.wants_capture()) << "nothing is taken before the answer";
        EXPECT_EQ(ui.press_shutter(), MainUI::ShutterOutcome::Busy);
        // Esc leaves with the modal open; photo mode again, and it still waits.
        EXPECT_EQ(h.key(SDLK_ESCAPE), InputRouter::Stage::Unhandled);
        EXPECT_FALSE(h.overlay().is_visible());
        // Leaving photo mode doesn't cancel the pending question; the shot stays busy until the
        // modal is answered.
        EXPECT_TRUE(ui.is_photo_busy());
        ui.enter_photo_mode();
        h.frame(1.0);
        ASSERT_TRUE(h.overlay().perm_dialog);
        EXPECT_TRUE(h.overlay().perm_dialog->is_visible_in_tree());
        EXPECT_EQ(h.click(c.button), InputRouter::Stage::Interface);
        h.frame(0.0);
        EXPECT_EQ(h.overlay().perm_dialog, nullptr);
        // A shot needs both answers. The cancelled case has grants set to true and still takes
        // none, because the player's button comes before the system's answer.
        const bool shot = std::string(c.button) == "btn_perm_allow" && c.grants;
        EXPECT_EQ(ui.wants_capture(), shot);
        if (shot) h.loop_captures();
        EXPECT_FALSE(ui.is_photo_busy());
        EXPECT_EQ(h.toast(), c.toast);
        const std::vector<std::string> outcomes = ui.take_photo_outcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        if (shot) {
            EXPECT_EQ(outcomes[0], c.outcome + (h.storage() / saved_in).string());
            EXPECT_TRUE(PhotoHarness::holds_the_frame(h.storage() / saved_in));
            // Asked once: the next shot is taken at once.
            EXPECT_EQ(ui.press_shutter(), MainUI::ShutterOutcome::Pressed);
        } else {
            EXPECT_EQ(outcomes[0], c.outcome);
            EXPECT_FALSE(fs::exists(h.storage() / "Pictures"));
        }
    }
}

TEST(MainUiPhoto, AHeadsetSavesToItsScreenshotsAndSaysWhereItWent) {
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        PhotoHarness h(engine::DeviceKind::Headset);
        if (blocked) {
            // A plain file under that name keeps a folder from being made there, so the headset's
            // second copy fails while the first can still succeed.
            fs::create_directories(h.storage());
            std::ofstream(h.storage() / "Oculus") << "not a folder";
        }
        h.ui->enter_photo_mode();
        EXPECT_EQ(h.ui->press_shutter(), MainUI::ShutterOutcome::Pressed) << "no permission on a headset";
        h.loop_captures();
        // The toast names where the picture ended up: the gallery when the second copy worked,
        // otherwise the picture folder, which gets the file in both cases.
        EXPECT_EQ(h.toast(), blocked ? "Saved to Pictures/Verdantia" : "Saved to Quest 2 Gallery");
        EXPECT_TRUE(PhotoHarness::holds_the_frame(h.storage() / "Pictures" / "Verdantia" / NAME));
        // exists returns false, without throwing, for a path that runs through a plain file.
        EXPECT_EQ(fs::exists(h.storage() / "Oculus" / "Screenshots" / NAME), !blocked);
    }
}

}  // namespace
}  // namespace verdantia::game::main_ui_photo_test
