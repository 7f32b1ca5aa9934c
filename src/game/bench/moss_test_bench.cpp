/*
 * Builds a fixed scene of three stones, their moss, two lights and a ground square in the
 * constructor, then serves it frame by frame. Input and elapsed time move the camera, the render
 * call copies the camera's present state into the scene, and the overlay call uploads the
 * interface's pixels when they have changed. The stones and the moss share one placement and the
 * materials made before them. Screenshots are asynchronous: a request goes to the host and is
 * answered in a callback. The batch of screenshots is a coroutine on the scheduler that each frame
 * update steps, so it advances only while frames run.
 */
#include "game/bench/moss_test_bench.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.hpp"
#include "engine/image/image.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/renderer.hpp"
#include "game/moss/moss_mesh_factory.hpp"

namespace verdantia::game {
namespace {

using engine::log_error;
using engine::log_info;

glm::vec3 vec(const glm::dvec3& v) { return glm::vec3(v); }

}  // namespace

// The order matters: the environment reads the headset flag, and the rock and moss builders copy
// the material and placement pointers into their nodes, so those must exist first. The preset
// comes last and is applied at once, so the first frame does not glide in.
MossTestBench::MossTestBench(glm::ivec2 interface_size) {
    // The bench never starts the headset itself; until the headset's rig exists it runs flat.
    is_vr_active = false;
    _setup_environment();
    _setup_materials();
    pedestal_root = std::make_shared<engine::Placement>();
    if (is_vr_active) {
        pedestal_root->transform = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.9f, -0.85f)),
                                              glm::vec3(bench::STAND_SCALE));
    }
    _build_rocks();
    _build_moss();
    _build_interface(interface_size);
    _apply_preset(0, true);
}

// Screenshot callbacks still waiting hold only a weak pointer to alive_. It expires with the
// bench, so they return before calling a completion that may refer to the bench or to the batch's
// locals.
MossTestBench::~MossTestBench() {
    *alive_ = false;
    // The batch refers to the bench: end it before the rest goes.
    scheduler_.clear();
}

void MossTestBench::_setup_environment() {
    environment_ = std::make_shared<engine::Environment>();
    environment_->background = engine::BackgroundMode::Color;
    environment_->background_color = {0.94f, 0.95f, 0.96f};
    // A plain ambient: the hemisphere's two halves the same colour.
    environment_->ambient_color = {0.36f, 0.39f, 0.42f};
    environment_->ambient_energy = 1.0f;
    // All four sky colours equal the background colour, so the sky has no gradient or horizon.
    environment_->sky_top_color = environment_->sky_horizon_color = {0.94f, 0.95f, 0.96f};
    environment_->ground_bottom_color = environment_->ground_horizon_color = {0.94f, 0.95f, 0.96f};
    environment_->sun_disc = false;
    environment_->tone_mapping = engine::ToneMapping::Filmic;
    // Read once here, so the headset flag must be settled before this runs; set_ambient_occlusion
    // can change it later.
    environment_->ssao_enabled = !is_vr_active;
    environment_->ssao_radius = 1.0f;
    environment_->ssao_intensity = 2.5f;
    scene_.environment = environment_;

    auto sun = std::make_shared<engine::DirectionalLight>();
    sun->name = "Sun";
    sun->set_rotation_euler(glm::radians(-48.0f), glm::radians(35.0f));
    sun->color = {1.0f, 0.98f, 0.94f};
    sun->energy = 1.2f;
    sun->shadow_enabled = true;
    sun->shadow_blur = 4.5f;
    sun->angular_size_degrees = 2.5f;
    sun->shadow_bias = 0.003f;
    sun->shadow_normal_bias = 0.8f;
    sun->shadow_cascades = 4;
    // The four cascades share 10 units instead of the ground's 80, which keeps shadow texels
    // small.
    sun->shadow_max_distance = 10.0f;
    scene_.add(sun);

    auto fill = std::make_shared<engine::DirectionalLight>();
    fill->name = "Fill";
    // The second angle is 170 degrees from the sun's (35 against -135), so this weaker light
    // reaches the stones from nearly the opposite side. It casts no shadow, which leaves the sun's
    // as the only set.
    fill->set_rotation_euler(glm::radians(-25.0f), glm::radians(-135.0f));
    fill->color = {0.74f, 0.82f, 0.9f};
    fill->energy = 0.38f;
    fill->shadow_enabled = false;
    scene_.add(fill);

    // The ground: a flat square of 80 × 80 just under the stand's floor, no collision.
    engine::MeshData ground;
    // The small drop below y = 0 keeps the ground from sharing a plane with the stones' floor,
    // where the two would flicker.
    const float h = 40.0f, y = -0.01f;
    ground.positions = {{-h, y, -h}, {h, y, -h}, {h, y, h}, {-h, y, h}};
    ground.normals.assign(4, glm::vec3(0.0f, 1.0f, 0.0f));
    // Both triangles run counter-clockwise seen from above: corner 0 at (-x, -z), 2 at (+x, +z), 1
    // at (+x, -z). The cross product of their edges therefore points up, as the normals do.
    ground.indices = {0, 2, 1, 0, 3, 2};
    auto mesh = std::make_shared<engine::Mesh>();
    if (mesh->set_data(std::move(ground))) {
        auto node = std::make_shared<engine::MeshInstance>();
        node->name = "Ground";
        node->mesh = mesh;
        auto m = std::make_shared<engine::Material>("basic");
        m->set_parameter("albedo", glm::vec4(0.92f, 0.93f, 0.94f, 1.0f));
        m->set_parameter("roughness", 0.95f);
        node->material_override = m;
        node->cast_shadow = false;
        scene_.add(node);
    }
}

void MossTestBench::_setup_materials() {
    rock_material = std::make_shared<engine::Material>(STONE_SHADER);
    rock_material->set_parameter("roughness", 0.88f);
    rock_material->set_parameter("specular", 0.12f);
    pincushion_material = std::make_shared<engine::Material>(PINCUSHION_SHADER);
    pincushion_material->set_parameter("enable_fuzz", true);
    sheet_material = std::make_shared<engine::Material>(SHEET_SHADER);
    sphagnum_material = std::make_shared<engine::Material>(SPHAGNUM_SHADER);
    // Shares the pincushion material rather than copying it, so a parameter set through either
    // pointer shows in both.
    moss_material = pincushion_material;
}

void MossTestBench::_build_rocks() {
    const char* names[bench::ROCK_COUNT] = {"FlatSlab", "RoundedBoulder", "CreviceLedge"};
    // The loop index doubles as the Rock value and as the slot in rocks, so names must stay in the
    // enum's order.
    for (int r = 0; r < bench::ROCK_COUNT; ++r) {
        engine::MeshData data = bench::build_rock(static_cast<bench::Rock>(r));
        // Built where it stands on the stand, so the mesh's space is the stand's (the stone's pattern
        // is taken there).
        const glm::vec3 centre = vec(bench::ROCK_CENTERS[static_cast<size_t>(r)]);
        // Moves the vertices themselves: a slab vertex at local x = 0.5 ends at -3.3. Normals need
        // no change, since this is a pure shift.
        for (glm::vec3& p : data.positions) p += centre;
        auto mesh = std::make_shared<engine::Mesh>();
        // A refused mesh leaves its slot in rocks null, which stats_line reports as 0 triangles.
        if (!mesh->set_data(std::move(data))) continue;
        auto node = std::make_shared<engine::MeshInstance>();
        node->name = names[r];
        node->mesh = mesh;
        node->material_override = rock_material;
        node->placement = pedestal_root;
        rocks[static_cast<size_t>(r)] = node;
        scene_.add(node);
    }
}

void MossTestBench::_build_moss() {
    samples = bench::scatter_moss_samples();
    std::array<engine::MeshData, bench::ROCK_COUNT> local;
    // The stones are built a second time because _build_rocks shifted its copies and moved them
    // into the meshes, while seating needs rock-local data.
    for (int r = 0; r < bench::ROCK_COUNT; ++r) local[static_cast<size_t>(r)] = bench::build_rock(static_cast<bench::Rock>(r));
    bench::seat_samples_on_meshes(samples, local);
    // The split copies the samples, so it must follow the seating or the tufts would keep their
    // analytic heights.
    const auto split = bench::split_by_species(samples);

    const engine::PlatformInfo& p = engine::platform();
    const bool mobile = p.is_mobile_os() || p.is_phone_or_tablet() || MossMeshFactory::is_mobile_platform();
    // This array and the parallel ones below follow the order of split_by_species: pincushion,
    // sheet, sphagnum. Index k must mean the same species in each of them.
    const int species[3] = {bench::TYPE_SHADE, bench::TYPE_SUN, bench::TYPE_SPHAGNUM};
    const std::shared_ptr<engine::Mesh> meshes[3] = {MossMeshFactory::create_pincushion_mesh(),
                                                     MossMeshFactory::create_sheet_mesh(),
                                                     MossMeshFactory::create_sphagnum_mesh()};
    const std::shared_ptr<engine::Material> materials[3] = {pincushion_material, sheet_material, sphagnum_material};
    const char* names[3] = {"MossPincushion", "MossSheet", "MossSphagnum"};
    std::shared_ptr<engine::InstancedMesh>* slots[3] = {&moss_mm_pincushion, &moss_mm_sheet, &moss_mm_sphagnum};
    // The tufts' shadows come from casters as the diorama's do: each species' upper dome at its own size,
    // drawn into the sun's shadow maps only. The full meshes in four cascades would cost the first frame
    // (and every frame that moves the light's box) some eight times the frame itself.
    auto caster_material = std::make_shared<engine::Material>(CASTER_SHADER);
    // The caster is only a dome, so both sides are drawn and its shadow does not depend on which
    // side faces the sun.
    caster_material->cull = engine::CullMode::Disabled;
    const char* caster_names[3] = {"MossCasterPincushion", "MossCasterSheet", "MossCasterSphagnum"};
    for (int k = 0; k < 3; ++k) {
        auto mm = std::make_shared<engine::InstancedMesh>();
        mm->name = names[k];
        mm->mesh = meshes[k];
        mm->material_override = materials[k];
        mm->placement = pedestal_root;
        // The visible tufts stay out of the shadow maps; the caster added below stands in for
        // them.
        mm->cast_shadow = false;
        *slots[k] = mm;
        scene_.add(mm);
        auto caster = std::make_shared<engine::InstancedMesh>();
        caster->name = caster_names[k];
        caster->mesh = MossMeshFactory::create_caster_mesh(species[k]);
        caster->material_override = caster_material;
        caster->placement = pedestal_root;
        // On mobile or in the headset the caster is still built and filled but casts nothing, so
        // the moss there throws no shadow.
        caster->cast_shadow = !mobile && !is_vr_active;
        moss_casters[static_cast<size_t>(k)] = caster;
        scene_.add(caster);
        std::vector<float> buffer;
        if (!split[static_cast<size_t>(k)].empty())
            buffer = bench::build_species_buffer(split[static_cast<size_t>(k)], species[k]);
        // The first call gets a copy because the second still needs the data; || runs left to
        // right, so the move comes last. If the first is refused, the caster is not filled either.
        // A species without samples passes an empty buffer.
        if (!mm->set_instances(buffer) || !caster->set_instances(std::move(buffer)))
            log_error("[TESTBENCH] the {} buffer was refused", names[k]);
    }
}

void MossTestBench::_build_interface(glm::ivec2 size) {
    // Clamped to at least 1 × 1, so a window reporting zero size still gets an interface.
    ui_ = std::make_unique<engine::ui::UiRoot>(std::max(size.x, 1), std::max(size.y, 1));
    // The full-screen layer lets the pointer through to the camera.
    auto* layer = ui_->root().add<engine::ui::Control>();
    layer->set_name("bench_layer");
    layer->set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    layer->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    dock_ = std::make_unique<bench::BenchDock>(*layer, !is_vr_active);
    dock_connections_.push_back(dock_->home_pressed.connect([this] { _go_home(); }));
    dock_connections_.push_back(dock_->preset_pressed.connect([this](int i) { _apply_preset(i, false); }));
    dock_connections_.push_back(dock_->snap_pressed.connect([this] { take_screenshot(); }));
    dock_->fit(static_cast<float>(ui_->width()));
    // Remembering the width lets scenario_ui refit the dock only when the width changes.
    fitted_width_ = static_cast<float>(ui_->width());
}

void MossTestBench::_go_home() {
    if (host.request_scene) host.request_scene("main");
}

// An index such as -1 or 9 leaves the camera as it was. Without immediate the camera glides to the
// preset over the following frames.
void MossTestBench::_apply_preset(int index, bool immediate) {
    if (index < 0 || index >= bench::PRESET_COUNT) return;
    camera_.apply_preset(index, immediate);
    if (is_vr_active && pedestal_root) {
        // The headset's stand brings the preset's rock before the player (its rig comes later).
        pedestal_root->transform = glm::scale(glm::translate(glm::mat4(1.0f), bench::stand_position_for_preset(index)),
                                              glm::vec3(bench::STAND_SCALE));
    }
}

void MossTestBench::set_interface_visible(bool visible) {
    interface_visible_ = visible;
    ui_->root().set_visible(visible);
}

// The steps build on each other: resize first, then fit the dock to the new width, then lay out. A
// size with a zero side, as from a minimised window, is ignored and the last one stays. A change
// of height alone resizes without refitting the dock.
engine::ui::UiRoot* MossTestBench::scenario_ui() {
    // Laid out at the window's size, as a frame would lay it out.
    if (host.frame_size) {
        const glm::ivec2 size = host.frame_size();
        if (size.x > 0 && size.y > 0 && (size.x != ui_->width() || size.y != ui_->height())) ui_->resize(size.x, size.y);
    }
    if (static_cast<float>(ui_->width()) != fitted_width_) {
        fitted_width_ = static_cast<float>(ui_->width());
        dock_->fit(fitted_width_);
    }
    ui_->layout();
    return ui_.get();
}

// The interface gets each event first, and a hidden one is not asked at all. If a drag starts over
// the stones and is released over the dock, the dock may take the release but the camera still
// receives it; otherwise it would go on orbiting with no button held.
void MossTestBench::handle_input(const engine::InputEvent& event) {
    const bool taken = interface_visible_ && ui_->handle_input(event);
    if (is_vr_active) return;  // no flat camera in the headset
    // A drag ends wherever it is released, over the dock too.
    const bool ends_orbit = camera_.is_orbiting() && event.type == engine::InputType::MouseButton && !event.pressed;
    if (!taken || ends_orbit) camera_.handle_input(event);
}

void MossTestBench::frame_update(double delta) {
    // Runs before the camera's update, so a preset applied by the batch is already in place when
    // the camera steps in this frame.
    scheduler_.run_frame(delta);
    (void)scenario_ui();  // follows the window's size
    ui_->update(delta);
    if (!is_vr_active) camera_.frame_update(delta);
}

engine::Scene& MossTestBench::render_scene(int width, int height) {
    // A zero height falls back to a square aspect instead of dividing by zero; 1920 × 1080 gives
    // about 1.78.
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    scene_.camera.view = camera_.view_matrix();
    scene_.camera.projection = camera_.projection_matrix(aspect);
    scene_.camera.position = camera_.eye();
    scene_.camera.focus_distance = camera_.cur_cam_dist;
    return scene_;
}

void MossTestBench::scene_entered() {
    // While another scene was shown the renderer may have taken that scene's overlay, so the next
    // upload must cover the whole interface.
    overlay_stale_ = true;
    ui_->queue_full_redraw();
}

void MossTestBench::update_overlay(engine::Renderer& renderer) {
    // These settings belong to the shared renderer, so they are set again on each call rather than
    // relying on what another scene left.
    renderer.set_screen_effect(nullptr);
    renderer.set_antialiasing(0, true);
    renderer.set_render_scale(1.0f);
    renderer.set_overlay_visible(interface_visible_);
    const engine::ui::UiRoot::Frame frame = ui_->render();
    if ((frame.changed || overlay_stale_) && ui_->valid()) {
        const engine::PixelRect dirty = overlay_stale_ ? engine::PixelRect{0, 0, ui_->width(), ui_->height()}
                                                       : engine::PixelRect{frame.dirty.x, frame.dirty.y,
                                                                           frame.dirty.width, frame.dirty.height};
        // The flag falls only when the upload is accepted, so a refused full upload is tried again
        // whole on the next call.
        if (renderer.set_overlay(ui_->pixels(), ui_->width(), ui_->height(), ui_->stride(), dirty))
            overlay_stale_ = false;
    }
}

// The lambdas copy the name and the completion because the answer may come after this call has
// returned. Without a capture hook the failure is reported before returning.
void MossTestBench::take_screenshot(std::string custom_name, ScreenshotDone done) {
    const std::string name = custom_name.empty() ? bench::default_screenshot_name(current_preset()) : custom_name;
    const auto fail = [name, done](const std::string& why) {
        log_error("[TESTBENCH] Could not save screenshot: {}: {}", name, why);
        if (done) done({}, why);
    };
    if (!host.capture_frame) return fail("no frame can be read back here");
    host.capture_frame([name, done, fail, alive = std::weak_ptr<bool>(alive_)](const engine::Image& frame) {
        if (alive.expired()) return;
        if (frame.empty()) return fail("the frame could not be read back");
        std::string why;
        if (!engine::save_png(name, frame, &why)) return fail(why);
        log_info("[TESTBENCH] Saved screenshot: {}", name);
        if (done) done(name, {});
    });
}

engine::Task MossTestBench::_batch_snap_all(std::function<void(int)> done) {
    // Both locals live in the coroutine's frame, so the callback may refer to them while the batch
    // is suspended. A failed screenshot also sets finished but adds nothing to written, so the
    // batch goes on to the next preset.
    int written = 0;
    for (int i = 0; i < bench::PRESET_COUNT; ++i) {
        _apply_preset(i, true);
        co_await scheduler_.next_frame();
        co_await scheduler_.next_frame();
        bool finished = false;
        take_screenshot({}, [&written, &finished](const std::string& name, const std::string&) {
            if (!name.empty()) ++written;
            finished = true;
        });
        while (!finished) co_await scheduler_.next_frame();
    }
    _apply_preset(0, true);
    if (done) done(written);
}

// The total and the per-rock counts come from the samples, the species counts from the instanced
// nodes. When each buffer was accepted, the three species add up to the total.
std::string MossTestBench::stats_line() const {
    int per_rock[bench::ROCK_COUNT] = {};
    for (const bench::MossSample& s : samples) ++per_rock[static_cast<int>(s.rock)];
    const auto count = [](const std::shared_ptr<engine::InstancedMesh>& mm) { return mm ? mm->instance_count() : 0; };
    const auto triangles = [](const std::shared_ptr<engine::MeshInstance>& node) {
        return node && node->mesh ? node->mesh->triangle_count() : size_t{0};
    };
    return fmt::format("bench tufts {} pincushion {} sheet {} sphagnum {} slab {} boulder {} crevice {} triangles {} {} {}",
                       samples.size(), count(moss_mm_pincushion), count(moss_mm_sheet), count(moss_mm_sphagnum),
                       per_rock[0], per_rock[1], per_rock[2], triangles(rocks[0]), triangles(rocks[1]),
                       triangles(rocks[2]));
}

}  // namespace verdantia::game
