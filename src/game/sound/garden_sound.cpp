/*
 * Reduces what a frame knows of the garden to a snapshot of plain numbers for the soundscape, and
 * looks after the player's volume and mute. After a tick, the lakes are measured again if their
 * mesh has changed, the hearing is turned into a snapshot, and that is published for the audio
 * device to play from. Volume and mute go to a waiting bus until the device exists and to the
 * device's own bus afterwards, so preferences loaded before the device opens carry over into it. A
 * choice the player makes is applied first and written to the settings file second, so a failed
 * write costs only its being remembered.
 */
#include "game/sound/garden_sound.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/settings_file.hpp"

namespace verdantia::game {
namespace {

// std::clamp hands a NaN back unchanged, so doubtful values come through here before they are
// clamped.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Where a point stands across the screen: -1 at the left edge, 1 at the right, 0 behind the camera.
float pan_of(const glm::mat4& rock_to_clip, const glm::vec3& p) {
    const glm::vec4 clip = rock_to_clip * glm::vec4(p, 1.0f);
    // Written as a negation so that a NaN w is caught too; a w close to zero would blow up the
    // quotient below.
    if (!(clip.w > 1e-4f)) return 0.0f;
    return std::clamp(finite_or(clip.x / clip.w, 0.0f), -1.0f, 1.0f);
}

}  // namespace

float area_from_above(const engine::Mesh* mesh) {
    if (!mesh) return 0.0f;
    const engine::MeshData& d = mesh->data();
    double area = 0.0;
    // Comparing t + 2 with the size leaves out an incomplete last triangle and, unlike size - 2,
    // cannot wrap round on an empty mesh.
    for (size_t t = 0; t + 2 < d.indices.size(); t += 3) {
        const uint32_t a = d.indices[t], b = d.indices[t + 1], c = d.indices[t + 2];
        if (a >= d.positions.size() || b >= d.positions.size() || c >= d.positions.size()) continue;
        const glm::vec3 u = d.positions[b] - d.positions[a], v = d.positions[c] - d.positions[a];
        // Half the absolute y part of the edges' cross product is the triangle's area flattened
        // onto x and z. Edges (2, 0, 0) and (0, 5, 2) give 0.5 * |2 * 2 - 0 * 0| = 2 whatever
        // their height, and the winding does not matter. Triangles above one another each count.
        area += 0.5 * std::fabs(static_cast<double>(u.x) * v.z - static_cast<double>(u.z) * v.x);
    }
    return static_cast<float>(area);
}

SoundscapeSnapshot hear_garden(const GardenHearing& h, float lake_area) {
    SoundscapeSnapshot s;
    // Without water data the flow, falls, humidity and mist keep the snapshot's own defaults.
    if (const sim::WaterSoundData* w = h.water) {
        s.total_flow = std::max(0.0f, finite_or(w->stream_flow, 0.0f)) / GardenSound::STREAM_NODES_PER_FLOW;
        // The loudest falls: most water over the highest drop.
        std::vector<const sim::FallSoundData*> falls;
        falls.reserve(w->falls.size());
        for (const sim::FallSoundData& f : w->falls) falls.push_back(&f);
        // A NaN would break the strict ordering that partial_sort demands, so a product that is
        // not finite ranks as 0.
        const auto loudness = [](const sim::FallSoundData* f) { return finite_or(f->flow * f->drop, 0.0f); };
        const size_t kept = std::min<size_t>(falls.size(), MAX_SOUNDING_FALLS);
        std::partial_sort(falls.begin(), falls.begin() + static_cast<std::ptrdiff_t>(kept), falls.end(),
                          [&](const auto* a, const auto* b) { return loudness(a) > loudness(b); });
        for (size_t i = 0; i < kept; ++i)
            s.falls[i] = {falls[i]->drop, falls[i]->flow, pan_of(h.rock_to_clip, falls[i]->lip)};
        s.fall_count = static_cast<int>(kept);
        // The open air is the least humid air over the rock; mist is how far the rest stands above it.
        const float mean = std::clamp(finite_or(w->air_humidity_mean, 0.0f), 0.0f, 1.0f);
        // Held at or below the mean, so the difference taken for the mist cannot be negative.
        const float open = std::clamp(finite_or(w->air_humidity_min, 0.0f), 0.0f, mean);
        s.air_humidity = mean;
        // Full mist is reached once the mean has covered a quarter of the way from the open air to
        // saturation: open 0.5 and mean 0.55 give 4 * 0.05 / 0.5 = 0.4, a mean of 0.625 gives 1.
        // The test on `open` avoids dividing by zero.
        s.mist = open < 1.0f ? std::clamp(4.0f * (mean - open) / (1.0f - open), 0.0f, 1.0f) : 0.0f;
    }
    s.lake_presence = std::clamp(finite_or(lake_area, 0.0f) / GardenSound::FULL_LAKE_AREA, 0.0f, 1.0f);
    s.daylight = 1.0f - std::clamp(finite_or(h.darkness, 0.0f), 0.0f, 1.0f);
    s.epoch_phase = std::clamp(finite_or(h.epoch_phase, 0.0f), 0.0f, 1.0f);
    s.sim_speed = std::clamp(finite_or(h.sim_speed, 1.0f), 0.0f, 5.0f);
    s.rain_count = h.rain_showers;
    return s;
}

void GardenSound::after_tick(const GardenHearing& hearing) {
    // No mesh counts as id 0, so lakes that disappear also register as a change and bring the area
    // back to 0. The triangles are walked only when the id differs.
    const uint64_t lakes = hearing.lakes ? hearing.lakes->id() : 0;
    if (lakes != lakes_seen_) {
        lakes_seen_ = lakes;
        lake_area_ = area_from_above(hearing.lakes);
    }
    soundscape_.publish(hear_garden(hearing, lake_area_));
}

void GardenSound::open_device(bool headless) {
    if (device_) return;
    device_ = std::make_unique<engine::AudioDevice>(soundscape_, unopened_.volume(), unopened_.muted(),
                                                    /*only_named_driver=*/headless);
}

void GardenSound::set_muted(bool muted) { bus().set_muted(muted); }

void GardenSound::load_preference() {
    if (preference_file_.empty()) return;
    // Uses the setters, not the choose_ methods, so loading does not write the file back. Each key
    // is applied by itself; one that is absent leaves its setting alone.
    if (const auto muted = engine::read_bool_setting(preference_file_, SECTION_AUDIO, KEY_MUTED).value) set_muted(*muted);
    if (const auto volume = engine::read_int_setting(preference_file_, SECTION_AUDIO, KEY_VOLUME).value;
        volume && *volume >= 0 && *volume <= 100)
        set_volume(static_cast<float>(*volume) / 100.0f);
}

void GardenSound::choose_muted(bool muted) {
    set_muted(muted);
    if (preference_file_.empty()) return;
    std::string reason;
    if (!engine::write_bool_setting(preference_file_, SECTION_AUDIO, KEY_MUTED, muted, &reason))
        engine::log_warning("[Sound] the mute is not kept in {}: {}", preference_file_.string(), reason);
}

void GardenSound::choose_volume(int percent) {
    percent = std::clamp(percent, 0, 100);
    set_volume(static_cast<float>(percent) / 100.0f);
    if (preference_file_.empty()) return;
    std::string reason;
    if (!engine::write_int_setting(preference_file_, SECTION_AUDIO, KEY_VOLUME, percent, &reason))
        engine::log_warning("[Sound] the volume is not kept in {}: {}", preference_file_.string(), reason);
}

double GardenSound::seconds_played() const {
    if (!device_ || !device_->is_open()) return 0.0;
    return static_cast<double>(device_->master().frames_mixed()) / engine::AUDIO_SAMPLE_RATE;
}

GardenSoundStatus GardenSound::status() const {
    GardenSoundStatus s;
    s.muted = muted();
    s.device_open = device_ && device_->is_open();
    // The mute is still reported without an open device; voices and level stay at their defaults.
    if (!s.device_open) return s;
    s.voices = soundscape_.live_voices();
    s.level_dbfs = device_->master().level_dbfs();
    return s;
}

std::string GardenSound::status_line(const GardenSoundStatus& s) {
    return fmt::format("sound voices {} level {:.1f} dBFS muted {}", s.voices, s.level_dbfs, s.muted ? 1 : 0);
}

}  // namespace verdantia::game
