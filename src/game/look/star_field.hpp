#pragma once
// A dome of small, softly tinted star sparkles above the diorama, invisible by day. The day-night
// cycle fades it in and out; while it shows, the whole field twinkles gently. One mesh of flat
// diamonds facing the dome's centre, one unshaded additive material, one draw call; while hidden it
// is not drawn and its frame and view updates return at once. Main thread only.
//
// The dome is hung round the eye (`follow_view`): its centre at the eye, so the stars stand behind
// everything at every zoom, and turned about the view's sideways axis so that its pole lies a little
// above the middle of the view. The diorama is mostly seen from above, where a dome over the table
// would lie out of sight; this way the stars fill the night round the rock from the default view and
// from low at its side alike, and as the camera orbits they wheel round the pole behind the rock. Its
// shader keeps every star at least `MIN_STAR_PIXELS` high, so that the field reads in small frames.

#include <array>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>

#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_instance.hpp"

namespace verdantia::engine {
class Scene;
}

namespace verdantia::game {

class StarField {
public:
    static constexpr const char* NODE_NAME = "CelestialStarField";
    static constexpr const char* SHADER = "stars";
    static constexpr uint64_t SEED = 42819;
    static constexpr glm::vec3 DEFAULT_CENTER{0.0f, 4.8f, 0.0f};
    static constexpr float DEFAULT_RADIUS = 65.0f;
    static constexpr int DEFAULT_COUNT = 180;
    /// At or below this opacity the field is hidden.
    static constexpr float VISIBLE_ALPHA = 0.005f;
    /// Twinkle phase speed, radians per second.
    static constexpr float TWINKLE_RATE = 2.2f;
    /// How far above the middle of the view the dome's pole lies (radians).
    static constexpr float POLE_ABOVE_VIEW = 0.17f;
    /// Half height, in pixels, below which no star is drawn.
    static constexpr float MIN_STAR_PIXELS = 1.5f;
    static constexpr std::array<glm::vec3, 4> TINTS{glm::vec3(0.96f, 0.98f, 1.0f), glm::vec3(0.85f, 0.92f, 1.0f),
                                                    glm::vec3(1.0f, 0.95f, 0.88f), glm::vec3(0.88f, 0.95f, 0.92f)};

    /// Builds the stars (the same field for the same arguments; `count` below 0 counts as 0), the
    /// mesh and the material, hidden at opacity 0.
    explicit StarField(glm::vec3 center = DEFAULT_CENTER, float radius = DEFAULT_RADIUS, int count = DEFAULT_COUNT);

    /// The opacity requested by the day-night cycle, clamped to [0, 1]; the field shows only above
    /// `VISIBLE_ALPHA`. The material takes it at once, with the present twinkle.
    void set_star_alpha(float alpha);
    /// Twinkle: advances the phase and sets the material's opacity; nothing while hidden.
    void frame_update(double delta);
    /// Hangs the dome round the eye of a camera with this view matrix (world to view), as above;
    /// nothing while hidden.
    void follow_view(const glm::mat4& view);

    /// Adds the field's node to `scene`.
    void add_to_scene(engine::Scene& scene) const;

    [[nodiscard]] bool visible() const { return node_->visible; }
    [[nodiscard]] float base_alpha() const { return _base_alpha; }
    /// The opacity the material carries now: `base_alpha` times the twinkle factor.
    [[nodiscard]] float material_alpha() const;
    [[nodiscard]] const std::shared_ptr<engine::MeshInstance>& node() const { return node_; }
    [[nodiscard]] const std::shared_ptr<engine::Material>& material() const { return material_; }
    [[nodiscard]] int star_count() const { return count_; }

private:
    void _apply_alpha();

    std::shared_ptr<engine::MeshInstance> node_;
    std::shared_ptr<engine::Material> material_;
    glm::vec3 center_{DEFAULT_CENTER};
    int count_ = 0;
    float _base_alpha = 0.0f;
    float _twinkle_timer = 0.0f;
};

}  // namespace verdantia::game
