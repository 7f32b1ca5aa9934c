// The main scene's sound: what each frame hands the garden's sound, and the sound's key. Apart from the
// rest of the scene so that the sound's wiring reads in one place.

#include <SDL2/SDL_keycode.h>

#include "game/scene/main_scene.hpp"

namespace verdantia::game {

void MainScene::_update_sound() {
    DioramaController& d = *diorama_;
    const float aspect = last_frame_size_.y > 0 ? static_cast<float>(last_frame_size_.x) / last_frame_size_.y : 1.0f;
    const DayNightCycle* cycle = d.day_night();
    const DioramaNodes& nodes = d.nodes();
    sound_.after_tick({
        .water = &d.frame_sync().water_sound,
        .lakes = nodes.lake_mesh_instance ? nodes.lake_mesh_instance->mesh.get() : nullptr,
        .rock_to_clip = camera_.projection_matrix(aspect) * camera_.view_matrix() *
                        (d.root() ? d.root()->transform : glm::mat4(1.0f)),
        .darkness = cycle ? cycle->darkness() : 0.0f,
        .epoch_phase = cycle && d.epoch().is_in_progress() ? cycle->progress() : 0.0f,
        .sim_speed = static_cast<float>(d.simulation().simulation_speed),
        .rain_showers = d.rain_showers(),
    });
}

bool MainScene::_handle_sound_key(const engine::InputEvent& event) {
    if (event.type != engine::InputType::Key || !event.pressed || event.repeat || event.key != SDLK_m) return false;
    sound_.choose_muted(!sound_.muted());
    return true;
}

}  // namespace verdantia::game
