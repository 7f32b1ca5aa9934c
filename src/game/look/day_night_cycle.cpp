/*
 * Computes light and sky from a progress value, then pushes the result into whichever
 * collaborators exist. The constructor captures the daylight that phase_at blends away from and
 * back to. Both transitions call apply_phase once a frame from elapsed scheduler time, and dawn
 * begins at the progress where dusk ends. Blended and captured moods alike go out through _write,
 * while its callers set the sun's orientation themselves.
 */
#include "game/look/day_night_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <numbers>

#include "engine/anim/easing.hpp"
#include "engine/render/scene.hpp"
#include "game/look/diorama_materials.hpp"

namespace verdantia::game {
namespace {

// The divisor is b - a, so the two edges must differ; x outside them clamps to 0 or 1.
float smoothstep(float a, float b, float x) {
    const float u = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}

SkyMood make_mood(glm::vec3 top, glm::vec3 horizon, float ground_scale, glm::vec3 sun_color, float sun_energy,
                  float ambient_energy, glm::vec3 ambient_color) {
    SkyMood m;
    m.sky_top = top;
    m.sky_horizon = horizon;
    // The ground reuses the sky's colours scaled down: SUNSET's 0.6 turns a top red of 0.42 into
    // about 0.25, and NIGHT's 0 gives black.
    m.ground_bottom = top * ground_scale;
    m.ground_horizon = horizon * ground_scale;
    m.sun_color = sun_color;
    m.sun_energy = sun_energy;
    m.ambient_energy = ambient_energy;
    m.ambient_color = ambient_color;
    return m;
}

}  // namespace

const SkyMood DayNightCycle::SUNSET = make_mood({0.42f, 0.22f, 0.48f}, {0.85f, 0.44f, 0.28f}, 0.6f,
                                                {1.0f, 0.52f, 0.25f}, 0.4f, 0.35f, {0.55f, 0.35f, 0.38f});
const SkyMood DayNightCycle::NIGHT =
    make_mood({0.003f, 0.004f, 0.008f}, glm::vec3(0.0f), 0.0f, glm::vec3(0.0f), 0.0f, 0.0f, glm::vec3(0.0f));
const SkyMood DayNightCycle::DAWN = make_mood({0.38f, 0.32f, 0.52f}, {0.78f, 0.52f, 0.44f}, 0.7f, {1.0f, 0.78f, 0.58f},
                                              0.6f, 0.5f, {0.52f, 0.45f, 0.55f});

SkyMood SkyMood::mix(const SkyMood& a, const SkyMood& b, float f) {
    SkyMood m;
    m.sky_top = glm::mix(a.sky_top, b.sky_top, f);
    m.sky_horizon = glm::mix(a.sky_horizon, b.sky_horizon, f);
    m.ground_bottom = glm::mix(a.ground_bottom, b.ground_bottom, f);
    m.ground_horizon = glm::mix(a.ground_horizon, b.ground_horizon, f);
    m.sun_color = glm::mix(a.sun_color, b.sun_color, f);
    m.sun_energy = a.sun_energy + (b.sun_energy - a.sun_energy) * f;
    m.ambient_energy = a.ambient_energy + (b.ambient_energy - a.ambient_energy) * f;
    m.ambient_color = glm::mix(a.ambient_color, b.ambient_color, f);
    return m;
}

DayNightCycle::DayNightCycle(std::shared_ptr<engine::DirectionalLight> sun,
                             std::shared_ptr<engine::Environment> environment, DioramaMaterials* materials)
    : sun_light_(std::move(sun)), environment_(std::move(environment)), materials_(materials) {
    if (sun_light_) {
        sun_rotation_ = sun_light_->rotation;
        day_.sun_color = sun_light_->color;
        day_.sun_energy = sun_light_->energy;
    }
    if (environment_) {
        day_.ambient_energy = environment_->ambient_energy;
        day_.ambient_color = environment_->ambient_color;
        // sky_ borrows the object that environment_ keeps alive. The background mode is read only
        // here, so a later change of mode neither starts nor stops the sky writes.
        if (environment_->background == engine::BackgroundMode::Sky) sky_ = environment_.get();
    }
    if (sky_) {
        day_.sky_top = sky_->sky_top_color;
        day_.sky_horizon = sky_->sky_horizon_color;
        day_.ground_bottom = sky_->ground_bottom_color;
        day_.ground_horizon = sky_->ground_horizon_color;
    }
}

void DayNightCycle::setup_star_field(engine::Scene* parent) {
    if (star_field_ || !parent) return;
    star_field_ = std::make_unique<StarField>();
    star_field_->add_to_scene(*parent);
}

// Neighbouring mood blends share their end moods, so colours and energies do not jump at the
// borders. Only the pitch does, at 0.65, from about -2.02 to 0.8, while the sun's energy is 0; by
// progress 1 it is back at -0.95, where dusk began.
CyclePhase DayNightCycle::phase_at(float progress, const SkyMood& day) {
    const float p = std::clamp(progress, 0.0f, 1.0f);
    CyclePhase c;
    // The light points down through the whole dusk (its pitch taken from p itself), then, when the
    // night has fallen and its energy is 0, turns to below the horizon and climbs back through the dawn.
    c.sun_pitch = p < NIGHT_PROGRESS ? -0.95f + (-2.6f + 0.95f) * p : 0.8f - 1.75f * (p - NIGHT_PROGRESS) / 0.35f;
    c.sun_yaw = 1.5f * std::numbers::pi_v<float> * p;
    if (p < 0.35f) {
        c.mood = SkyMood::mix(day, SUNSET, p / 0.35f);
    } else if (p < NIGHT_PROGRESS) {
        const float f = (p - 0.35f) / 0.3f;
        c.mood = SkyMood::mix(SUNSET, NIGHT, f);
        // In overall progress, darkness rises from 0.425 to 0.62 and the stars from 0.455 to
        // 0.635, so both are full before night is reached at 0.65.
        c.darkness = smoothstep(0.25f, 0.9f, f);
        c.star_alpha = NIGHT_STAR_ALPHA * smoothstep(0.35f, 0.95f, f);
    } else if (p < 0.85f) {
        const float f = (p - NIGHT_PROGRESS) / 0.2f;
        c.mood = SkyMood::mix(NIGHT, DAWN, f);
        // At f = 0 darkness and stars are full, as dusk left them. The stars are gone at f = 0.7,
        // progress 0.79, while the darkness lifts linearly until 0.85.
        c.darkness = 1.0f - f;
        c.star_alpha = NIGHT_STAR_ALPHA * (1.0f - smoothstep(0.05f, 0.7f, f));
    } else {
        c.mood = SkyMood::mix(DAWN, day, (p - 0.85f) / 0.15f);
    }
    return c;
}

void DayNightCycle::_write(const SkyMood& mood, float darkness, float star_alpha) {
    if (sun_light_) {
        sun_light_->color = mood.sun_color;
        sun_light_->energy = mood.sun_energy;
    }
    if (environment_) {
        environment_->ambient_energy = mood.ambient_energy;
        environment_->ambient_color = mood.ambient_color;
    }
    if (sky_) {
        sky_->sky_top_color = mood.sky_top;
        sky_->sky_horizon_color = mood.sky_horizon;
        sky_->ground_bottom_color = mood.ground_bottom;
        sky_->ground_horizon_color = mood.ground_horizon;
    }
    if (star_field_) star_field_->set_star_alpha(star_alpha);
    if (materials_) materials_->set_night_darkness(darkness);
    // Recorded even without materials to darken, so darkness() still follows the cycle.
    darkness_ = darkness;
}

void DayNightCycle::_show(engine::Scene* scene, engine::MeshInstance* diorama) {
    if (!scene || !diorama) return;
    // The pointer is only compared until a match is found, so a diorama that is not in the scene
    // is never dereferenced.
    const auto& nodes = scene->mesh_instances();
    if (std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n.get() == diorama; }))
        diorama->visible = true;
}

void DayNightCycle::apply_phase(float progress, engine::Scene* scene, engine::MeshInstance* diorama) {
    const CyclePhase c = phase_at(progress, day_);
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    if (sun_light_) sun_light_->set_rotation_euler(c.sun_pitch, c.sun_yaw, 0.0f);
    _write(c.mood, c.darkness, c.star_alpha);
    _show(scene, diorama);
}

void DayNightCycle::restore_daylight(engine::Scene* scene, engine::MeshInstance* diorama) {
    // The cycle's yaw at progress 1 is 1.5 pi, so the captured rotation is put back directly
    // instead of being derived from a phase.
    if (sun_light_) sun_light_->rotation = sun_rotation_;
    progress_ = 0.0f;
    _write(day_, 0.0f, 0.0f);
    _show(scene, diorama);
}

// The raw pointers are used again after each wait, so they and this object must stay valid until
// the task completes.
engine::Task DayNightCycle::transition_to_night(engine::Scheduler* tree, engine::Scene* scene,
                                                engine::MeshInstance* diorama, double duration) {
    if (!tree) co_return;
    setup_star_field(scene);
    // Left set when this task ends, so the dark interval before transition_to_day also counts as
    // transitioning.
    is_transitioning_ = true;
    const double start = tree->now();
    for (;;) {
        // Elapsed time sets t, so a slow frame skips ahead instead of lengthening the dusk. A
        // duration of zero or less gives 1 at once and finishes without waiting for a frame.
        const double t = duration > 0.0 ? std::min((tree->now() - start) / duration, 1.0) : 1.0;
        const float sub_t = engine::ease(engine::Transition::Sine, engine::Ease::InOut, static_cast<float>(t));
        apply_phase(NIGHT_PROGRESS * sub_t, scene, diorama);
        if (t >= 1.0) break;
        co_await tree->next_frame();
    }
}

engine::Task DayNightCycle::transition_to_day(engine::Scheduler* tree, engine::Scene* scene,
                                              engine::MeshInstance* diorama, double duration) {
    if (!tree) co_return;
    const double start = tree->now();
    for (;;) {
        const double t = duration > 0.0 ? std::min((tree->now() - start) / duration, 1.0) : 1.0;
        // Sine out moves fastest at the start: at half the duration it gives about 0.71, so
        // progress is already near 0.90, past DAWN and blending into day.
        const float sub_t = engine::ease(engine::Transition::Sine, engine::Ease::Out, static_cast<float>(t));
        apply_phase(NIGHT_PROGRESS + (1.0f - NIGHT_PROGRESS) * sub_t, scene, diorama);
        if (t >= 1.0) break;
        co_await tree->next_frame();
    }
    is_transitioning_ = false;
    restore_daylight(scene, diorama);
}

// The transitions set the star alpha but never call this.
void DayNightCycle::frame_update(double delta) {
    if (star_field_) star_field_->frame_update(delta);
}

}  // namespace verdantia::game
