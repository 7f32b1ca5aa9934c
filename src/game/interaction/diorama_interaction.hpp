#pragma once
// The sculpting tools: water spray, moss seeding, springs and the punch. At most one is active at a
// time; while one is, the orbit camera ignores input, so that a drag paints instead of turning the view.
// A translucent sphere, the tool cursor, marks the point under the pointer. The flat modes drive the
// tools through `handle_input`; the headset's controllers call the four operations directly with their
// laser's hit point.
//
// Spray, seeding and springs change the graph's state arrays through one `StateEdit` each, which holds
// the simulation lock for their whole loop, outdates a tick that copied the state before the edit and
// has the frame redraw what they changed. The punch never writes an installed grid: it
// carves a copy and has it installed whole. Main thread only.

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <variant>

#include "engine/input/input_event.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_instance.hpp"
#include "engine/render/placement.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/interaction/tool_context.hpp"
#include "game/state/simulation_shared.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

/// The tool in hand: none, or one of the four.
enum class Tool : uint8_t { None, Spray, Seed, Spring, Punch };

/// Milliseconds of the steady clock since its epoch.
[[nodiscard]] int64_t steady_clock_msec();

class DioramaInteraction {
public:
    using Clock = std::function<int64_t()>;  // monotonic milliseconds
    using Callback = std::function<void()>;
    /// Installs a carved grid as the diorama's current one.
    using GridInstaller = std::function<void(std::shared_ptr<const sim::VoxelData>)>;

    // Reaches in rock-local units, amounts on the state arrays' scales.
    static constexpr float SPRAY_RADIUS = 1.3f;
    static constexpr float SPRAY_WATER = 140.0f;
    static constexpr float SPRAY_MOISTURE = 0.8f;
    static constexpr float SEED_RADIUS = 0.75f;
    static constexpr float SEED_BASE = 25.0f;  // a bare node starts from this mass, then gains SEED_GAIN
    static constexpr float SEED_GAIN = 15.0f;
    static constexpr float SPRING_REACH = 1.5f;  // the nearest node strictly closer than this
    static constexpr float MAX_WATER = 255.0f;
    static constexpr float MAX_MOSS = 255.0f;
    static constexpr int PUNCH_RADIUS = 4;  // voxels
    static constexpr float PUNCH_DENSITY = -1.0f;
    /// A second spring toggle of the same node, a second carve, and the mouse events a platform emulates
    /// from a touch are ignored within this many milliseconds.
    static constexpr int64_t DEBOUNCE_MSEC = 300;
    static constexpr float RAY_LENGTH = 100.0f;  // world units
    static constexpr float CURSOR_RADIUS = 0.8f;

    static constexpr glm::vec4 CURSOR_COLOR_TOOL{0.0f, 0.5f, 1.0f, 0.5f};            // water, spring, punch, none
    static constexpr glm::vec4 CURSOR_COLOR_PINCUSHION{0.18f, 0.62f, 0.22f, 0.55f};  // 100 and unknown codes
    static constexpr glm::vec4 CURSOR_COLOR_SHEET{0.48f, 0.68f, 0.2f, 0.55f};        // 150
    static constexpr glm::vec4 CURSOR_COLOR_SPHAGNUM{0.12f, 0.52f, 0.35f, 0.55f};    // 200
    /// A tool that rests while the rock refuses edits: a pale grey.
    static constexpr glm::vec4 CURSOR_COLOR_RESTING{0.72f, 0.72f, 0.7f, 0.35f};
    /// Shader resource of the cursor: unshaded, the "albedo" colour as picked, blended by its alpha.
    static constexpr const char* CURSOR_SHADER = "Shaders/tool_cursor";

    /// `clock` reads the monotonic milliseconds (the steady clock by default).
    explicit DioramaInteraction(Clock clock = steady_clock_msec);

    int selected_seed_type = sim::MOSS_PINCUSHION;
    /// The tool cursor; none until `setup_cursor`.
    std::shared_ptr<engine::MeshInstance> spray_cursor;

    int64_t _last_touch_msec = -1000;
    int64_t _last_spring_time = -1000;
    int32_t _last_spring_node = -1;
    int64_t _last_punch_time = -1000;
    bool _is_brush_stroke_active = false;

    Clock clock;

    /// Creates the cursor sphere under `parent` (its placement; null puts it in the world), hidden, in the
    /// water colour; returns it. The scene draws it once it is added there.
    std::shared_ptr<engine::MeshInstance> setup_cursor(std::shared_ptr<engine::Placement> parent);

    /// Takes `tool` in hand (`Tool::None` puts it away); recolours the cursor; sets the camera's
    /// `is_painting` to whether a tool is now in hand (camera may be null); with none, hides the cursor.
    void select_tool(Tool tool, OrbitCamera* camera);
    /// Switches one tool: on takes it in hand, off puts it away if it is the one in hand (another tool
    /// in hand stays).
    void set_tool_active(Tool tool, bool active, OrbitCamera* camera);
    void set_water_mode(bool active, OrbitCamera* camera) { set_tool_active(Tool::Spray, active, camera); }
    void set_spring_mode(bool active, OrbitCamera* camera) { set_tool_active(Tool::Spring, active, camera); }
    void set_punch_mode(bool active, OrbitCamera* camera) { set_tool_active(Tool::Punch, active, camera); }
    /// Seeding takes the species whether switched on or off.
    void set_seed_mode(bool active, int seed_type, OrbitCamera* camera) {
        selected_seed_type = seed_type;
        set_tool_active(Tool::Seed, active, camera);
    }
    [[nodiscard]] Tool tool() const { return tool_; }
    [[nodiscard]] bool is_any_tool_active() const { return tool_ != Tool::None; }
    /// The cursor's colour for the current mode and species; the resting colour while the tool rests.
    [[nodiscard]] glm::vec4 cursor_color() const;

    /// One pointer event the interface did not consume, its position measured in `viewport` (the window,
    /// in pointer pixels). Returns true when the tools used it: a drag or tap whose ray hit the rock while
    /// a tool is active. A context without camera or rays, or a viewport without area, makes it ignore the
    /// event. Touches and releases also end a stroke and hide the cursor; mouse events within
    /// DEBOUNCE_MSEC of a touch event are the platform's emulation of that touch and are ignored. While
    /// the context refuses edits the tool rests: it changes nothing, its cursor shows in
    /// CURSOR_COLOR_RESTING, and each refused tap or stroke logs one line.
    bool handle_input(const engine::InputEvent& event, glm::ivec2 viewport, ToolContext& context);

    /// The desktop's tool keys, pressed (not repeated): 1 spray, 2 seeding, 3 spring, 4 punch, 0 none,
    /// Escape none (used only while a tool is active), S the next species (100, 150, 200, 100, ...).
    /// Returns true when the key was used.
    bool handle_tool_key(const engine::InputEvent& event, OrbitCamera* camera);

    /// Wets the nodes within SPRAY_RADIUS of the point: water + 140 up to 255, and moisture + 0.8 up to
    /// 1.0 where the moisture array matches the safe count. Nothing without a graph.
    void spray_water(const glm::vec3& world_position, sim::SurfaceGraph* graph, const MeshTarget& mesh_target,
                     SimulationShared& lock);
    /// Sows `species` on the nodes within SEED_RADIUS: moss = min(255, max(moss, 25) + 15).
    void seed_moss(const glm::vec3& world_position, sim::SurfaceGraph* graph, const MeshTarget& mesh_target,
                   int species, SimulationShared& lock);
    /// Toggles the spring of the nearest node strictly closer than SPRING_REACH, unless that node was
    /// toggled less than DEBOUNCE_MSEC ago. A new spring floods itself and its neighbours to water 255.
    /// `before_action` runs with the lock released, after the debounce and before the toggle.
    void place_spring(const glm::vec3& world_position, sim::SurfaceGraph* graph, const MeshTarget& mesh_target,
                      SimulationShared& lock, const Callback& before_action = {});
    /// At most one carve per DEBOUNCE_MSEC, wherever it lands. Runs `before_action` (always, before the
    /// carve), then empties (density −1.0) the voxels within PUNCH_RADIUS of the voxel nearest the point
    /// (rounded half away from zero) that lie in the grid and are not empty already, in a copy of `grid`;
    /// every other channel stays as it was. When any voxel changed, the copy goes to `install_grid`, then
    /// `on_mesh_carved` runs.
    void carve_punch(const glm::vec3& world_position, const std::shared_ptr<const sim::VoxelData>& grid,
                     const MeshTarget& mesh_target, float voxel_scale, const GridInstaller& install_grid,
                     const Callback& on_mesh_carved = {}, const Callback& before_action = {});

private:
    void _after_mode_change(OrbitCamera* camera);
    void _hide_cursor();
    void _show_cursor_at(const glm::vec3& world_position);

    std::shared_ptr<engine::Material> cursor_material_;
    /// Whether the left mouse button is down, from the button events seen (motion events carry no buttons).
    bool left_button_held_ = false;
    Tool tool_ = Tool::None;
    /// The cursor shows the resting colour.
    bool resting_ = false;
};

/// A UV sphere of `radius` around the origin, `segments` round and `rings` from pole to pole, with outward
/// normals, wound counter-clockwise seen from outside.
[[nodiscard]] engine::MeshData build_sphere_mesh(float radius, int segments, int rings);

}  // namespace verdantia::game
