// The bench scene itself: its dock and panel, where the pointer goes, the screenshots and the goldens
// of four framings (interface hidden).
//
//     VERDANTIA_UPDATE_GOLDEN=1 build/release/tests/game_tests --gtest_filter='MossTestBenchGolden.*'

#include "game/bench/moss_test_bench.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <unistd.h>

#include "engine/platform/platform.hpp"
#include "engine/render/material.hpp"
#include "game/gl_test_support.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;
using engine::InputEvent;
using engine::MouseButton;

// Drives a complete bench by hand, feeding it pointer events and reading its dock, camera and
// scene back. Controls have no usable place until the interface is laid out, so tests that click
// or measure call layout first. The host's callbacks are replaced by small lambdas that record a
// scene request or hold back a captured frame. The golden tests share a hidden window and
// renderer, and compare the pixels that draw reads back with stored images or with a second
// rendering.
glm::vec2 centre_of(const engine::ui::Control& c) {
    const engine::ui::Rect r = c.global_transform().bounds_of(engine::ui::Rect{glm::vec2(0.0f), c.size()});
    return r.position + r.size * 0.5f;
}

// Moves the pointer to the spot before pressing, as a real mouse would, and releases in the same
// place so that no button stays held for the next click.
void click(MossTestBench& b, glm::vec2 at) {
    b.handle_input(InputEvent::mouse_motion(at, {}));
    b.handle_input(InputEvent::mouse_button(MouseButton::Left, true, at));
    b.handle_input(InputEvent::mouse_button(MouseButton::Left, false, at));
}

// The process number in the name keeps test processes running side by side out of each other's
// folder. Leftovers under the same name are wiped first, and the caller removes the folder when
// done.
fs::path fresh(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("verdantia_bench_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(MossTestBench, BuildsTheDesignsSpecimensAndMaterials) {
    MossTestBench b;
    // The 606 tufts are counted twice, by species as 180 + 246 + 180 and by rock as 168 + 219 +
    // 219.
    EXPECT_EQ(b.stats_line(),
              "bench tufts 606 pincushion 180 sheet 246 sphagnum 180 slab 168 boulder 219 crevice 219 triangles 962 "
              "2232 1346");
    EXPECT_TRUE(b.pincushion_material->get_bool("enable_fuzz"));
    // Stricter than a value of false: the sheet's material must not have the parameter at all.
    EXPECT_FALSE(b.sheet_material->has_parameter("enable_fuzz"));
    EXPECT_EQ(b.moss_material, b.pincushion_material);
    for (const auto& rock : b.rocks) {
        ASSERT_TRUE(rock);
        EXPECT_EQ(rock->material_override, b.rock_material);
        // Hanging all the rocks from one root lets a single transform scale the whole stand, which
        // the scaled stand test relies on.
        EXPECT_EQ(rock->placement, b.pedestal_root);
        EXPECT_EQ(rock->mesh->data().winding, engine::Winding::Clockwise);
    }
    // On a desktop the moss casts shadows, through a caster per species with the same instances.
    for (const auto& caster : b.moss_casters) {
        ASSERT_TRUE(caster);
        EXPECT_TRUE(caster->cast_shadow);
    }
    EXPECT_EQ(b.moss_casters[1]->buffer(), b.moss_mm_sheet->buffer());
    // The visible tufts stay out of the shadows themselves, so each is cast once, by its caster.
    EXPECT_FALSE(b.moss_mm_sheet->cast_shadow);
    EXPECT_EQ(b.current_preset(), 0);
    // A new bench stands at its first framing at once, without gliding there.
    EXPECT_TRUE(b.camera().settled());
    ASSERT_TRUE(b.scene().environment);
    EXPECT_TRUE(b.scene().environment->ssao_enabled);
    EXPECT_EQ(b.scene().environment->ssao_radius, 1.0f);
    EXPECT_EQ(b.scene().environment->ssao_intensity, 2.5f);
}

TEST(MossTestBench, OnAPhoneTheMossCastsNoShadowButTheRocksDo) {
    // The platform is shared by the whole process, so it is copied here and put back at the end.
    // Only EXPECT checks lie in between: a failing ASSERT would return early and leave later tests
    // on a phone.
    const engine::PlatformInfo before = engine::platform();
    engine::PlatformInfo phone = engine::make_platform(engine::DeviceKind::Phone, before.user_data_dir);
    phone.os_name = "Android";
    engine::set_platform(phone);
    {
        // The inner block destroys the bench while the phone is still set, before the desktop
        // comes back.
        MossTestBench b;
        for (const auto& moss : {b.moss_mm_pincushion, b.moss_mm_sheet, b.moss_mm_sphagnum, b.moss_casters[0],
                                 b.moss_casters[1], b.moss_casters[2]})
            EXPECT_FALSE(moss->cast_shadow) << moss->name;
        EXPECT_TRUE(b.rocks[0]->cast_shadow);
    }
    engine::set_platform(before);
}

TEST(MossTestBench, DockAndPanelAreNamedAndTheInfoKeepsItsSpaces) {
    MossTestBench b({1600, 900});
    b.ui().layout();
    for (const char* name : {"bench_btn_home", "bench_btn_overview", "bench_btn_flat_slab", "bench_btn_boulder",
                             "bench_btn_crevice", "bench_btn_shade_macro", "bench_btn_sun_macro",
                             "bench_btn_sphagnum_macro", "bench_btn_rim_profile", "bench_btn_crevice_slope",
                             "bench_btn_snap", "bench_info"})
        EXPECT_NE(b.ui().root().find_child(name), nullptr) << name;
    // The search returns a plain control, so the cast gives null both for a missing name and for a
    // control that is not a label.
    const auto* info = dynamic_cast<engine::ui::Label*>(b.ui().root().find_child("bench_info"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text(),
              " MOSS TEST BENCH\n \u2022 Left: Flat Slab (Carpet & Edge)\n \u2022 Center: Rounded Boulder (Silhouette & "
              "Rim)\n \u2022 Right: Crevice / Ledge (Wall Draping & AO)\n \u2022 Rows: Velvet Shade | Golden Sun | "
              "Sphagnum ");
    EXPECT_EQ(info->font().families(), "Georgia, serif");
    const auto* home = b.dock().button("bench_btn_home");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->text(), "\u2302 Home");
    EXPECT_GE(home->size().x, 70.0f);
    EXPECT_GE(home->size().y, 36.0f);
    EXPECT_EQ(b.dock().button("bench_btn_snap")->text(), "\U0001F4F7 Snap");
}

TEST(MossTestBench, DockFitsTheWindow) {
    struct Case {
        int width;
        int rows;
        bool scaled;
    };
    // At 1600 the buttons fit in one row, at 700 they wrap into two, and at 300 two rows are still
    // too wide and the dock shrinks as well.
    for (const Case c : {Case{1600, 1, false}, Case{700, 2, false}, Case{300, 2, true}}) {
        SCOPED_TRACE(c.width);
        MossTestBench b({c.width, 600});
        b.ui().layout();
        EXPECT_EQ(b.dock().row_count(), c.rows);
        EXPECT_EQ(b.dock().scale() < 1.0f, c.scaled);
        const engine::ui::Control& panel = *b.dock().panel();
        // Bounds are taken through the global transform because size() alone leaves out the dock's
        // scale.
        const engine::ui::Rect r = panel.global_transform().bounds_of(engine::ui::Rect{glm::vec2(0.0f), panel.size()});
        EXPECT_GE(r.position.x, bench::BenchDock::EDGE_MARGIN - 0.5f);
        EXPECT_LE(r.position.x + r.size.x, static_cast<float>(c.width) - bench::BenchDock::EDGE_MARGIN + 0.5f);
        EXPECT_NEAR(r.position.x + r.size.x / 2.0f, static_cast<float>(c.width) / 2.0f, 1.0f);  // centred
    }
}

TEST(MossTestBench, DockButtonsWorkAndOnlyWhatTheyLeaveReachesTheCamera) {
    MossTestBench b({1600, 900});
    std::vector<std::string> asked;
    // Stands in for the application: it notes each scene asked for and answers that the request
    // was accepted.
    b.host.request_scene = [&asked](std::string_view name) {
        asked.emplace_back(name);
        return true;
    };
    b.ui().layout();
    click(b, centre_of(*b.dock().button("bench_btn_rim_profile")));
    EXPECT_EQ(b.current_preset(), 7);
    EXPECT_FALSE(b.camera().settled());  // gliding, not jumped
    // The target takes the preset's angle at once while the current view follows over later
    // frames, so the checks read the target.
    EXPECT_EQ(b.camera().target_cam_rot.y, 1.45f);
    click(b, centre_of(*b.dock().button("bench_btn_home")));
    // The whole list is compared, which also shows that the preset button asked for no scene.
    EXPECT_EQ(asked, std::vector<std::string>{"main"});

    // A drag that starts on the dock turns nothing; beside it, it orbits.
    const float yaw = b.camera().target_cam_rot.y;
    const glm::vec2 on_dock = centre_of(*b.dock().button("bench_btn_boulder"));
    b.handle_input(InputEvent::mouse_button(MouseButton::Left, true, on_dock));
    // What counts is where the button went down, so the drag stays the dock's however far the
    // pointer travels.
    b.handle_input(InputEvent::mouse_motion(on_dock + glm::vec2(200, 0), {200, 0}));
    b.handle_input(InputEvent::mouse_button(MouseButton::Left, false, on_dock + glm::vec2(200, 0)));
    EXPECT_EQ(b.camera().target_cam_rot.y, yaw);
    b.handle_input(InputEvent::mouse_button(MouseButton::Left, true, {800, 500}));
    b.handle_input(InputEvent::mouse_motion({1000, 500}, {200, 0}));
    b.handle_input(InputEvent::mouse_button(MouseButton::Left, false, {1000, 500}));
    // Dragging 200 pixels to the right at 0.005 radians a pixel lowers the yaw by 1.0.
    EXPECT_NEAR(b.camera().target_cam_rot.y, yaw - 1.0f, 1e-5);
    // The wheel over the dock does not zoom; beside it, it does.
    const float dist = b.camera().target_cam_dist;
    b.handle_input(InputEvent::mouse_button(MouseButton::WheelUp, true, on_dock));
    EXPECT_EQ(b.camera().target_cam_dist, dist);
    b.handle_input(InputEvent::mouse_button(MouseButton::WheelUp, true, {800, 500}));
    EXPECT_NEAR(b.camera().target_cam_dist, dist - 0.6f, 1e-5);
}

TEST(MossTestBench, AScreenshotThatCannotBeMadeSaysSoAndReturnsNoName) {
    const fs::path dir = fresh("snap");
    MossTestBench b;
    // Starting from "unset" tells a callback that gave an empty name from one that never ran.
    std::string got = "unset", why;
    const auto done = [&](const std::string& name, const std::string& reason) {
        got = name;
        why = reason;
    };
    // No frame to read back.
    b.take_screenshot((dir / "a.png").string(), done);
    EXPECT_EQ(got, "");
    EXPECT_FALSE(why.empty());
    std::function<void(const engine::Image&)> pending;
    // Holds the callback instead of answering, so the test chooses when the frame arrives and what
    // is in it.
    b.host.capture_frame = [&pending](std::function<void(const engine::Image&)> d) { pending = std::move(d); };
    // A frame that could not be read.
    got = "unset";
    b.take_screenshot((dir / "a.png").string(), done);
    ASSERT_TRUE(pending);
    pending(engine::Image{});
    EXPECT_EQ(got, "");
    EXPECT_FALSE(fs::exists(dir / "a.png"));
    // A folder that is not there.
    engine::Image frame;
    // Sixteen pixels of four bytes each, 64 in all, make the smallest frame the test needs to
    // write a real PNG.
    frame.width = frame.height = 4;
    frame.rgba.assign(4 * 4 * 4, 200);
    got = "unset";
    b.take_screenshot((dir / "missing" / "deeper" / "x.png").string(), done);
    // A plain file now occupies the name of a parent folder, so nothing can be created beneath it
    // and the write must fail. It is put there after the request and before the frame, when the
    // picture is to be written.
    std::ofstream(dir / "missing") << "a file where the folder should be";
    pending(frame);
    EXPECT_EQ(got, "");
    EXPECT_FALSE(why.empty());
    // A good one replaces an older file of its name.
    std::ofstream(dir / "b.png") << "old";
    b.take_screenshot((dir / "b.png").string(), done);
    pending(frame);
    EXPECT_EQ(got, (dir / "b.png").string());
    // The text "old" is no PNG, so a successful load proves that the file was replaced and not
    // kept or added to.
    const auto read = engine::load_png(dir / "b.png");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 4);
    fs::remove_all(dir);
}

// Goldens: the bench drawn at 240 x 240 with the interface hidden, at four framings.
class MossTestBenchGolden : public ::testing::Test {
protected:
    static constexpr int SIZE = 240;
    // Room for small differences between graphics drivers: a channel of 100 against 108 passes,
    // against 109 it counts as beyond.
    static constexpr int CHANNEL_TOLERANCE = 8;
    void SetUp() override {
        // Skipping in SetUp also skips the test's body, so the tests can use renderer_ without
        // checking it.
        if (!test::open_headless_gl(SIZE, SIZE, 1024, window_, renderer_)) GTEST_SKIP() << "no GL context";
    }
    // Runs one frame in the order the bench needs: advance time, update the overlay, fetch the
    // scene, render it, read it back. The render is checked with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    engine::Image draw(MossTestBench& b) {
        b.frame_update(1.0 / 60.0);
        b.update_overlay(*renderer_);
        const engine::Scene& s = b.render_scene(SIZE, SIZE);
        EXPECT_TRUE(renderer_->render(s, s.camera, engine::RenderTarget::offscreen({SIZE, SIZE})));
        return renderer_->read_frame();
    }
    // Declared before the renderer so that it is destroyed after it, while the renderer's GL
    // objects still have their context.
    std::unique_ptr<engine::GlWindow> window_;
    std::unique_ptr<engine::Renderer> renderer_;
};

TEST_F(MossTestBenchGolden, OverviewAndTheThreeMacros) {
    MossTestBench b({SIZE, SIZE});
    b.set_interface_visible(false);
    // Being set is enough: even a value of 0 rewrites the images.
    const bool update = std::getenv("VERDANTIA_UPDATE_GOLDEN") != nullptr;
    std::vector<engine::Image> frames;
    for (int preset : {0, 4, 5, 6}) {
        SCOPED_TRACE(bench::preset_key(preset));
        // draw advances only a sixtieth of a second, so the camera has to be at the framing
        // already; a glide would be caught near its start.
        b._apply_preset(preset, true);
        const engine::Image frame = draw(b);
        ASSERT_FALSE(frame.empty());
        const fs::path golden = fs::path(VERDANTIA_TEST_DATA_DIR) / "bench" / (bench::preset_key(preset) + ".png");
        if (update) {
            fs::create_directories(golden.parent_path());
            ASSERT_TRUE(engine::save_png(golden, frame));
        }
        // After an update the new file is read back and compared too, which checks that it was
        // written properly.
        const auto expected = engine::load_png(golden);
        ASSERT_TRUE(expected) << "no golden at " << golden << "; make it with VERDANTIA_UPDATE_GOLDEN=1";
        // The loop below indexes both images by the frame's length, so their sizes must agree
        // first.
        ASSERT_EQ(expected->width, frame.width);
        ASSERT_EQ(expected->height, frame.height);
        int beyond = 0;
        // Alpha is compared along with the colours, 230400 values in all, of which at most 40 may
        // lie beyond the tolerance.
        for (size_t i = 0; i < frame.rgba.size(); ++i)
            if (std::abs(int(frame.rgba[i]) - int(expected->rgba[i])) > CHANNEL_TOLERANCE) ++beyond;
        EXPECT_LE(beyond, 40) << "differs from " << golden;
        // Kept for the last check, which would catch a preset that left the view where it was even
        // while the goldens were being rewritten.
        frames.push_back(frame);
    }
    // The framings differ from one another.
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i].rgba, frames[i - 1].rgba);
}

}  // namespace
}  // namespace verdantia::game

namespace verdantia::game {
namespace {

// The stone's pattern lies in the stand's space: the headset's scaled stand, seen from a camera scaled
// with it, shows the very same stones.
TEST_F(MossTestBenchGolden, AScaledStandKeepsItsStrata) {
    MossTestBench b({SIZE, SIZE});
    b.set_interface_visible(false);
    // The occlusion radius is a setting of its own that is not scaled with the stand, so it would
    // shade the small stones differently.
    b.set_ambient_occlusion(false);
    b._apply_preset(2, true);  // the boulder fills the frame
    for (auto& moss : {b.moss_mm_pincushion, b.moss_mm_sheet, b.moss_mm_sphagnum}) moss->visible = false;
    const engine::Image plain = draw(b);
    constexpr float SCALE = 0.3f;
    b.pedestal_root->transform = glm::scale(glm::mat4(1.0f), glm::vec3(SCALE));
    bench::BenchCamera& cam = b.camera();
    // Scaling the target and the distance by the same 0.3 as the stand, with the angles unchanged,
    // puts every stone back on the same pixels.
    cam.target_cam_pos *= SCALE;
    cam.target_cam_dist *= SCALE;
    // The current values are set as well; otherwise the camera would still be easing towards the
    // scaled target when the frame is drawn.
    cam.cur_cam_pos = cam.target_cam_pos;
    cam.cur_cam_dist = cam.target_cam_dist;
    const engine::Image scaled = draw(b);
    ASSERT_EQ(plain.rgba.size(), scaled.rgba.size());
    // Only the stone's own pixels in the middle of the boulder, away from shadows' and edges' changes.
    double diff = 0.0;
    // Counts channels, not pixels: x and y run from 90 to 149, so 60 x 60 pixels of three colours
    // give 10800 and diff / n is the mean difference per channel.
    int n = 0;
    for (int y = SIZE * 3 / 8; y < SIZE * 5 / 8; ++y)
        for (int x = SIZE * 3 / 8; x < SIZE * 5 / 8; ++x)
            for (int c = 0; c < 3; ++c, ++n) diff += std::abs(int(plain.pixel(x, y)[c]) - int(scaled.pixel(x, y)[c]));
    // Taken in the world instead, the strata would come 1 / SCALE times as close: some 15 levels apart.
    EXPECT_LT(diff / n, 5.0);
}

}  // namespace
}  // namespace verdantia::game
