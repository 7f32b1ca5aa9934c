#pragma once
// The dusk and the dawn of the "Passage of Time": from daylight through a violet and orange sunset
// into a black night with stars, and back through a pale dawn to daylight. One progress value runs
// the whole cycle: the night transition covers 0 to 0.65, the day transition 0.65 to 1. The cycle
// drives the sun, the ambient light and the four colours of the procedural sky, fades the star field
// and darkens the rock, waterfall and splash materials. Main thread only; the transitions are
// sequences on the scheduler that advance once a frame.
//
//     co_await day_night_cycle->transition_to_night(&scheduler, &scene, rock_node, 1.8);
//     ...  // erode and re-mesh in the dark
//     co_await day_night_cycle->transition_to_day(&scheduler, &scene, rock_node, 2.2);

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>

#include "engine/async/scheduler.hpp"
#include "engine/async/task.hpp"
#include "engine/render/directional_light.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/mesh_instance.hpp"
#include "game/look/star_field.hpp"

namespace verdantia::engine {
class Scene;
}

namespace verdantia::game {

class DioramaMaterials;

/// The light and sky of one moment. Colours as picked (sRGB-encoded), 0 to 1.
struct SkyMood {
    glm::vec3 sky_top{0.91f, 0.93f, 0.96f};
    glm::vec3 sky_horizon{0.96f, 0.97f, 0.98f};
    glm::vec3 ground_bottom{0.89f, 0.9f, 0.92f};
    glm::vec3 ground_horizon{0.96f, 0.97f, 0.98f};
    glm::vec3 sun_color{1.0f, 0.98f, 0.95f};
    float sun_energy = 1.0f;
    float ambient_energy = 0.9f;
    glm::vec3 ambient_color{0.85f, 0.88f, 0.92f};

    /// Channel by channel from `a` (f = 0) to `b` (f = 1).
    [[nodiscard]] static SkyMood mix(const SkyMood& a, const SkyMood& b, float f);
};

/// Everything the cycle writes at one progress value.
struct CyclePhase {
    SkyMood mood;
    float sun_pitch = 0.0f;  // radians about the light's x axis; negative points the light downward
    float sun_yaw = 0.0f;    // radians about the vertical, applied after the pitch
    float darkness = 0.0f;
    float star_alpha = 0.0f;
};

class DayNightCycle {
public:
    static constexpr float NIGHT_PROGRESS = 0.65f;
    static constexpr double NIGHT_DURATION = 2.0;
    static constexpr double DAY_DURATION = 2.2;
    static constexpr float NIGHT_STAR_ALPHA = 0.85f;

    static const SkyMood SUNSET;
    static const SkyMood NIGHT;
    static const SkyMood DAWN;

    /// Each collaborator may be null. Captures the daylight: the sun's orientation, colour and energy,
    /// the ambient energy and colour, and the four sky colours when the environment draws a procedural
    /// sky. What is missing keeps the built-in daylight values and is never written.
    DayNightCycle(std::shared_ptr<engine::DirectionalLight> sun, std::shared_ptr<engine::Environment> environment,
                  DioramaMaterials* materials);

    /// Creates the star field with its default settings and adds it to `parent`, unless one exists or
    /// `parent` is null.
    void setup_star_field(engine::Scene* parent);

    /// Dusk: eases progress from 0 to 0.65 over `duration` seconds (sine in and out), one step a frame,
    /// and completes when the night has fallen. Creates the star field in `scene` first if there is
    /// none. Without a scheduler it does nothing and completes at once.
    engine::Task transition_to_night(engine::Scheduler* tree, engine::Scene* scene, engine::MeshInstance* diorama,
                                     double duration = NIGHT_DURATION);
    /// Dawn: eases progress from 0.65 to 1 (sine out), then restores the captured daylight exactly and
    /// completes. Without a scheduler it does nothing and completes at once.
    engine::Task transition_to_day(engine::Scheduler* tree, engine::Scene* scene, engine::MeshInstance* diorama,
                                   double duration = DAY_DURATION);

    /// Twinkles the stars while they show; call it every frame.
    void frame_update(double delta);

    /// True from the start of a night transition to the end of the following day transition; the sun's
    /// slow drift stands still meanwhile.
    [[nodiscard]] bool is_transitioning() const { return is_transitioning_; }

    /// The cycle at `progress` in [0, 1] (clamped) for the daylight `day`.
    [[nodiscard]] static CyclePhase phase_at(float progress, const SkyMood& day);
    /// Applies the cycle at `progress` to everything that exists, and shows `diorama` when it is in
    /// `scene`.
    void apply_phase(float progress, engine::Scene* scene = nullptr, engine::MeshInstance* diorama = nullptr);
    /// Puts back the captured daylight: sun placement, colour and energy, ambient, sky; hides the
    /// stars and clears the darkness.
    void restore_daylight(engine::Scene* scene = nullptr, engine::MeshInstance* diorama = nullptr);

    [[nodiscard]] const SkyMood& daylight() const { return day_; }
    /// Where the cycle stands: the progress last applied (0 in daylight), and the darkness it gave, 0 by
    /// day to 1 in the night.
    [[nodiscard]] float progress() const { return progress_; }
    [[nodiscard]] float darkness() const { return darkness_; }
    [[nodiscard]] bool has_sky() const { return sky_ != nullptr; }
    [[nodiscard]] StarField* star_field() const { return star_field_.get(); }

private:
    void _write(const SkyMood& mood, float darkness, float star_alpha);
    static void _show(engine::Scene* scene, engine::MeshInstance* diorama);

    std::shared_ptr<engine::DirectionalLight> sun_light_;
    std::shared_ptr<engine::Environment> environment_;
    engine::Environment* sky_ = nullptr;  // the environment when its background is the procedural sky
    DioramaMaterials* materials_ = nullptr;
    std::unique_ptr<StarField> star_field_;
    bool is_transitioning_ = false;
    SkyMood day_;
    float progress_ = 0.0f;
    float darkness_ = 0.0f;
    glm::quat sun_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace verdantia::game
