/*
 * Turns pointer and key events into edits of the rock. A pointer event is filtered, cast as a ray
 * in the rock's local space, and its hit is handed in world space to the chosen tool's method,
 * which takes it back to local space. Spraying, seeding and springs change the live graph inside a
 * StateEdit, while a punch carves a copy of the grid and passes it on through a callback. Key and
 * pointer paths share the chosen tool, the seed species and the resting flag, which together
 * decide the cursor's colour.
 */
#include "game/interaction/diorama_interaction.hpp"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <mutex>
#include <utility>

#include "engine/core/log.hpp"
#include "game/state/state_edit.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {
namespace {

// A carve centre farther out than this (in voxels) can reach no voxel of any grid we make, and stays far
// inside what an int holds.
constexpr float MAX_PUNCH_CENTER = 1.0e6f;

// One NaN or infinite component fails the whole vector. carve_punch leans on this after its
// division, where a voxel scale of zero gives such values.
bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// Only differences between two readings mean anything. A steady clock keeps the debounce intervals
// right when the wall clock is set.
int64_t steady_clock_msec() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An empty function is replaced here, so the other methods call the clock without a check. A
// supplied clock must count in milliseconds, since its differences are compared with
// DEBOUNCE_MSEC.
DioramaInteraction::DioramaInteraction(Clock clock_fn) : clock(std::move(clock_fn)) {
    if (!clock) clock = steady_clock_msec;
}

// The returned instance is the one kept in the member, so later changes of place, colour and
// visibility show on whatever the caller adds to its scene.
std::shared_ptr<engine::MeshInstance> DioramaInteraction::setup_cursor(std::shared_ptr<engine::Placement> parent) {
    auto mesh = std::make_shared<engine::Mesh>();
    (void)mesh->set_data(build_sphere_mesh(CURSOR_RADIUS, 24, 16));
    cursor_material_ = std::make_shared<engine::Material>(CURSOR_SHADER);
    cursor_material_->blend = engine::BlendMode::Alpha;
    // The sphere is blended; writing depth would let it hide surfaces behind it that are drawn
    // later.
    cursor_material_->depth_write = false;
    spray_cursor = std::make_shared<engine::MeshInstance>();
    spray_cursor->name = "ToolCursor";
    spray_cursor->mesh = mesh;
    spray_cursor->material_override = cursor_material_;
    spray_cursor->placement = std::move(parent);
    spray_cursor->visible = false;
    spray_cursor->cast_shadow = false;
    cursor_material_->set_parameter("albedo", CURSOR_COLOR_TOOL);
    return spray_cursor;
}

// The order of the tests is the priority: resting wins over the tool, and the species counts only
// while seeding. The last return also covers a species value that none of the tests names.
glm::vec4 DioramaInteraction::cursor_color() const {
    if (resting_) return CURSOR_COLOR_RESTING;
    if (tool_ != Tool::Seed) return CURSOR_COLOR_TOOL;
    if (selected_seed_type == sim::MOSS_SHEET) return CURSOR_COLOR_SHEET;
    if (selected_seed_type == sim::MOSS_SPHAGNUM) return CURSOR_COLOR_SPHAGNUM;
    return CURSOR_COLOR_PINCUSHION;
}

void DioramaInteraction::select_tool(Tool tool, OrbitCamera* camera) {
    tool_ = tool;
    _after_mode_change(camera);
}

// Switching off a tool that is not the current one changes nothing. With Seed chosen after Spray,
// a late "Spray off" leaves Seed in hand.
void DioramaInteraction::set_tool_active(Tool tool, bool active, OrbitCamera* camera) {
    if (active)
        tool_ = tool;
    else if (tool_ == tool)
        tool_ = Tool::None;
    _after_mode_change(camera);
}

// The shared last step of each tool or species change; the camera and the cursor may both be null.
// The cursor must be hidden here when no tool is left, because handle_input then returns before it
// reaches its own hiding code.
void DioramaInteraction::_after_mode_change(OrbitCamera* camera) {
    if (cursor_material_) cursor_material_->set_parameter("albedo", cursor_color());
    const bool any = is_any_tool_active();
    if (camera) camera->is_painting = any;
    if (!any) _hide_cursor();
}

void DioramaInteraction::_hide_cursor() {
    if (spray_cursor) spray_cursor->visible = false;
}

// The transform is relative to the cursor's placement, so the world point is first taken into that
// space; without a placement the two are the same.
void DioramaInteraction::_show_cursor_at(const glm::vec3& world_position) {
    if (!spray_cursor) return;
    const glm::vec3 at = spray_cursor->placement ? spray_cursor->placement->to_local(world_position) : world_position;
    spray_cursor->transform = glm::translate(glm::mat4(1.0f), at);
    spray_cursor->visible = true;
}

// True means the event landed on the rock with a tool in hand, even if the tool changed nothing. A
// release returns false, as does a ray that misses.
bool DioramaInteraction::handle_input(const engine::InputEvent& event, glm::ivec2 viewport, ToolContext& context) {
    using engine::InputType;
    const bool left_button = event.type == InputType::MouseButton && event.button == engine::MouseButton::Left;
    // Recorded before the early returns, so a press made with no tool in hand still counts as held
    // when motion events arrive later.
    if (left_button) left_button_held_ = event.pressed;

    if (!is_any_tool_active()) return false;
    const OrbitCamera* camera = context.camera();
    if (!camera || !context.can_cast_rays() || viewport.x <= 0 || viewport.y <= 0) return false;

    const bool touch = event.type == InputType::Touch || event.type == InputType::TouchDrag;
    const bool mouse = event.type == InputType::MouseButton || event.type == InputType::MouseMotion;
    if (touch) _last_touch_msec = clock();
    // A touch can also arrive as mouse events made from it. Mouse events within DEBOUNCE_MSEC of
    // the last touch are dropped, so one tap does not act twice.
    if (mouse && clock() - _last_touch_msec < DEBOUNCE_MSEC) return false;

    const bool dragging =
        event.type == InputType::TouchDrag || (event.type == InputType::MouseMotion && left_button_held_);
    const bool tapping = (event.type == InputType::Touch && event.pressed) || (left_button && event.pressed);
    const bool release = (event.type == InputType::Touch && !event.pressed) || (left_button && !event.pressed);

    if (release) {
        // Ends the stroke, so the next drag or tap calls before_action again.
        _is_brush_stroke_active = false;
        _hide_cursor();
        return false;
    }
    if (!dragging && !tapping) return false;

    // The rock's body lies in its local space: the world ray goes in through the mesh target.
    const MeshTarget target = context.mesh_target();
    const engine::Ray ray = camera->screen_point_to_ray(event.position, viewport);
    // Both ends of the ray are converted, not an origin and a direction, so the segment stays
    // right under whatever transform the target has.
    const glm::vec3 from = to_target_local(target, ray.origin);
    const glm::vec3 to = to_target_local(target, ray.at(RAY_LENGTH));
    const engine::RayHit hit = context.cast_ray(from, to);
    if (!hit.hit) {
        _hide_cursor();
        return false;
    }
    const glm::vec3 at = to_target_world(target, hit.position);
    _show_cursor_at(at);
    const bool refused = context.edits_refused();
    // The colour is set again only when the resting state flips, not on each event of a drag.
    if (resting_ != refused) {
        resting_ = refused;
        if (cursor_material_) cursor_material_->set_parameter("albedo", cursor_color());
    }
    if (refused) {
        // One log line per stroke: a tap followed by thirty drags logs once.
        if (tapping || !_is_brush_stroke_active) {
            _is_brush_stroke_active = true;
            engine::log_info("[Tools] the rock rests during the Passage of Time; the tool does nothing");
        }
        return true;
    }

    // These two act on each event of a drag, but before_action runs once per stroke, so a tap and
    // thirty drags make one undo step. A tap starts a new stroke even if the last release was not
    // seen.
    if (tool_ == Tool::Spray || tool_ == Tool::Seed) {
        if (tapping || !_is_brush_stroke_active) {
            _is_brush_stroke_active = true;
            context.before_action();
        }
        if (SimulationShared* shared = context.shared()) {
            if (tool_ == Tool::Spray)
                spray_water(at, context.graph().get(), target, *shared);
            else
                seed_moss(at, context.graph().get(), target, selected_seed_type, *shared);
        }
    } else if (tool_ == Tool::Spring) {
        // Taps only, since a drag would toggle springs along its path. before_action goes in as a
        // callback because place_spring may still turn the tap down.
        if (SimulationShared* shared = context.shared(); tapping && shared)
            place_spring(at, context.graph().get(), target, *shared, [&context] { context.before_action(); });
    } else if (tool_ == Tool::Punch) {
        if (tapping)
            carve_punch(
                at, context.grid(), target, context.voxel_scale(),
                [&context](std::shared_ptr<const sim::VoxelData> grid) { context.install_grid(std::move(grid)); },
                [&context] { context.on_mesh_carved(); }, [&context] { context.before_action(); });
    }
    return true;
}

// Held keys are ignored through the repeat flag, so holding S does not run through the species.
bool DioramaInteraction::handle_tool_key(const engine::InputEvent& event, OrbitCamera* camera) {
    if (event.type != engine::InputType::Key || !event.pressed || event.repeat) return false;
    switch (event.key) {
        case SDLK_1:
            select_tool(Tool::Spray, camera);
            return true;
        case SDLK_2:
            select_tool(Tool::Seed, camera);
            return true;
        case SDLK_3:
            select_tool(Tool::Spring, camera);
            return true;
        case SDLK_4:
            select_tool(Tool::Punch, camera);
            return true;
        case SDLK_0:
        case SDLK_ESCAPE:
            // Escape belongs to whatever else listens for it unless there is a tool to put away.
            if (event.key == SDLK_ESCAPE && !is_any_tool_active()) return false;
            select_tool(Tool::None, camera);
            return true;
        // Cycles pincushion, sheet, sphagnum and back to pincushion; any unexpected value also
        // returns to pincushion. It works with any tool in hand, and the refresh below recolours
        // the cursor.
        case SDLK_s: {
            const int next = selected_seed_type == sim::MOSS_PINCUSHION ? sim::MOSS_SHEET
                             : selected_seed_type == sim::MOSS_SHEET    ? sim::MOSS_SPHAGNUM
                                                                        : sim::MOSS_PINCUSHION;
            selected_seed_type = next;
            _after_mode_change(camera);
            return true;
        }
        default:
            return false;
    }
}

void DioramaInteraction::spray_water(const glm::vec3& world_position, sim::SurfaceGraph* graph,
                                     const MeshTarget& mesh_target, SimulationShared& lock) {
    if (!graph) return;
    const glm::vec3 local = to_target_local(mesh_target, world_position);
    // A tick that copied the state before the spray drops its results instead of writing them over it.
    StateEdit edit = lock.edit(EditKind::Water);
    const int n = graph->get_safe_node_count();
    // Moisture is touched only when it has one entry per node, as the index would otherwise run
    // past its end.
    const bool has_moisture = graph->moisture.size() == static_cast<size_t>(n);
    bool changed = false;
    for (const int32_t i : graph->find_nodes_in_radius(local, SPRAY_RADIUS)) {
        if (i < 0 || i >= n) continue;
        const auto k = static_cast<size_t>(i);
        graph->water[k] = std::min(MAX_WATER, graph->water[k] + SPRAY_WATER);
        if (has_moisture) graph->moisture[k] = std::min(1.0f, graph->moisture[k] + SPRAY_MOISTURE);
        changed = true;
    }
    // A spray that reached no node marks the edit as changing nothing, so a running tick need not
    // lose its results for it.
    if (!changed) edit.leave_unchanged();
}

void DioramaInteraction::seed_moss(const glm::vec3& world_position, sim::SurfaceGraph* graph,
                                   const MeshTarget& mesh_target, int species, SimulationShared& lock) {
    if (!graph) return;
    const glm::vec3 local = to_target_local(mesh_target, world_position);
    StateEdit edit = lock.edit(EditKind::Moss);
    const int n = graph->get_safe_node_count();
    bool changed = false;
    for (const int32_t i : graph->find_nodes_in_radius(local, SEED_RADIUS)) {
        if (i < 0 || i >= n) continue;
        const auto k = static_cast<size_t>(i);
        // The floor is applied before the gain: bare rock and moss thinner than SEED_BASE both end
        // at SEED_BASE + SEED_GAIN, thicker moss grows by SEED_GAIN, and MAX_MOSS caps each case.
        graph->moss[k] = std::min(MAX_MOSS, std::max(graph->moss[k], SEED_BASE) + SEED_GAIN);
        // Seeding over another species replaces it on the whole node, keeping the amount already
        // there.
        graph->moss_type[k] = species;
        changed = true;
    }
    if (!changed) edit.leave_unchanged();
}

// Toggles the nearest node in two locked steps: find it, let go of the lock for before_action,
// then edit. A miss or a repeated tap returns before before_action, so it leaves no undo step.
void DioramaInteraction::place_spring(const glm::vec3& world_position, sim::SurfaceGraph* graph,
                                      const MeshTarget& mesh_target, SimulationShared& lock,
                                      const Callback& before_action) {
    if (!graph) return;
    const glm::vec3 local = to_target_local(mesh_target, world_position);
    int32_t node = -1;
    {
        std::lock_guard guard(lock.sim_mutex);
        node = graph->find_closest_node(local, SPRING_REACH);
        if (node < 0 || node >= graph->get_safe_node_count()) return;
    }
    const int64_t now = clock();
    // The debounce is per node: a second tap on the same node too soon is ignored, while a tap on
    // another node acts at once.
    if (node == _last_spring_node && now - _last_spring_time < DEBOUNCE_MSEC) return;
    _last_spring_node = node;
    _last_spring_time = now;
    // The undo snapshot takes the lock itself: it runs before the edit takes it.
    if (before_action) before_action();
    StateEdit edit = lock.edit(EditKind::Springs);
    // Counted again because the lock was free in between, so the node found earlier may be out of
    // range by now.
    const int n = graph->get_safe_node_count();
    if (node >= n) {
        edit.leave_unchanged();
        return;
    }
    const auto k = static_cast<size_t>(node);
    graph->is_spring[k] = graph->is_spring[k] == 0 ? 1 : 0;
    // A new spring fills itself and its direct neighbours to MAX_WATER. Switching one off leaves
    // the water where it is.
    if (graph->is_spring[k] == 1) {
        graph->water[k] = MAX_WATER;
        if (k < graph->edges.size())
            for (const int32_t j : graph->edges[k])
                if (j >= 0 && j < n) graph->water[static_cast<size_t>(j)] = MAX_WATER;
    }
}

void DioramaInteraction::carve_punch(const glm::vec3& world_position, const std::shared_ptr<const sim::VoxelData>& grid,
                                     const MeshTarget& mesh_target, float voxel_scale,
                                     const GridInstaller& install_grid, const Callback& on_mesh_carved,
                                     const Callback& before_action) {
    if (!grid) return;
    const int64_t now = clock();
    // Unlike springs, this debounce ignores the place: any second punch within DEBOUNCE_MSEC is
    // dropped.
    if (now - _last_punch_time < DEBOUNCE_MSEC) return;
    _last_punch_time = now;

    const glm::vec3 scaled = to_target_local(mesh_target, world_position) / voxel_scale;
    // A point that no grid reaches carves nothing (and is never converted to voxel numbers).
    const bool reachable = voxel_scale > 0.0f && finite(scaled) && std::abs(scaled.x) < MAX_PUNCH_CENTER &&
                           std::abs(scaled.y) < MAX_PUNCH_CENTER && std::abs(scaled.z) < MAX_PUNCH_CENTER;

    if (before_action) before_action();
    if (!reachable) return;
    // The point is already in voxel units after the division above, hence a scale of 1.
    const glm::ivec3 c = sim::voxel_of_local_point(scaled, 1.0f);

    // The installed grid is never written: the ball is carved into a copy, made once a voxel will change.
    std::shared_ptr<sim::VoxelData> carved;
    constexpr int r = PUNCH_RADIUS;
    for (int z = c.z - r; z <= c.z + r; ++z)
        for (int y = c.y - r; y <= c.y + r; ++y)
            for (int x = c.x - r; x <= c.x + r; ++x) {
                const int dx = x - c.x, dy = y - c.y, dz = z - c.z;
                // Keeps the ball out of the scanned cube. The voxel at (r, 0, 0) from the centre
                // is carved, as r² is not above r², but (r, 1, 0) is not.
                if (dx * dx + dy * dy + dz * dz > r * r) continue;
                const int index = grid->get_index(x, y, z);
                if (index < 0) continue;
                const auto k = static_cast<size_t>(index);
                // Voxels already at or below PUNCH_DENSITY are left alone, so a punch never adds
                // stone. Written as a negation, the test also skips a NaN density.
                if (!(grid->data[k] > PUNCH_DENSITY)) continue;
                if (!carved) carved = std::make_shared<sim::VoxelData>(*grid);
                carved->data[k] = PUNCH_DENSITY;
            }
    // No voxel changed, so no grid is installed and no carve is announced.
    if (!carved) return;
    // The new grid goes in before the callback that reports the carve, so that callback runs with
    // the grid already handed over.
    if (install_grid) install_grid(std::move(carved));
    if (on_mesh_carved) on_mesh_carved();
}

// Builds rings from the +y pole to the -y pole. With 24 segments and 16 rings that is 17 × 25 =
// 425 vertices and 24 × 30 = 720 triangles, each pole row giving one triangle per segment instead
// of two.
engine::MeshData build_sphere_mesh(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    engine::MeshData d;
    for (int j = 0; j <= rings; ++j) {
        const float theta = glm::pi<float>() * static_cast<float>(j) / static_cast<float>(rings);  // from +y
        // Runs to segments inclusive, so the first and last vertex of a ring coincide. The index
        // formula counts on this stride of segments + 1: with 24 segments, ring 1 starts at 25.
        for (int i = 0; i <= segments; ++i) {
            const float phi = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi));
            d.normals.push_back(n);
            d.positions.push_back(n * radius);
        }
    }
    const auto at = [segments](int j, int i) { return static_cast<uint32_t>(j * (segments + 1) + i); };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            // Quads between two rings; the pole rows keep only their non-degenerate triangle.
            if (j != 0) d.indices.insert(d.indices.end(), {at(j, i), at(j + 1, i), at(j, i + 1)});
            if (j != rings - 1) d.indices.insert(d.indices.end(), {at(j, i + 1), at(j + 1, i), at(j + 1, i + 1)});
        }
    return d;
}

}  // namespace verdantia::game
