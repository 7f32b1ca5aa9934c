#pragma once
// The garden's sound in the running game: the soundscape and the sound card that plays it, and the
// hearing that turns what the frame update took from the ticks into the soundscape's snapshot. Main
// thread only; the audio thread reads nothing of this class but the soundscape's lock-free snapshot and
// the master bus's atomics, so it never waits for the simulation's lock or for a frame.

#include <cstdint>
#include <filesystem>
#include <glm/mat4x4.hpp>
#include <memory>

#include "engine/audio/audio_device.hpp"
#include "engine/render/mesh.hpp"
#include "game/sound/soundscape.hpp"
#include "game/sound/soundscape_snapshot.hpp"
#include "sim/water/water_render_data.hpp"

namespace verdantia::game {

/// What the frame knows of the garden once it has taken a tick's results. Observing pointers, valid for
/// the call they are given to.
struct GardenHearing {
    const sim::WaterSoundData* water = nullptr;  // the last water the ticks or an edit brought; may be null
    const engine::Mesh* lakes = nullptr;         // the lake surfaces, rock-local; may be null
    glm::mat4 rock_to_clip{1.0f};                // rock-local space to the camera's clip space
    float darkness = 0.0f;                       // 0 by day .. 1 in the night
    float epoch_phase = 0.0f;                    // the Passage of Time's progress, 0..1; 0 when none runs
    float sim_speed = 1.0f;
    uint32_t rain_showers = 0;  // showers since the start; each new one bursts
};

/// The soundscape's snapshot for `h`: the loudest falls (flow × drop) panned by where their lips stand on
/// screen (a lip behind the camera counts as the centre), the streams' flow in spring units, the lakes'
/// presence from their area, and the mist from how far the air over the rock is above the open air's.
/// `lake_area` is the lakes' area seen from above (scene units²).
[[nodiscard]] SoundscapeSnapshot hear_garden(const GardenHearing& h, float lake_area);
/// The area of `mesh`'s triangles seen from above (x and z); 0 for null.
[[nodiscard]] float area_from_above(const engine::Mesh* mesh);

struct GardenSoundStatus {
    int voices = 0;
    float level_dbfs = -120.0f;  // the last block played; -120 for silence or no device
    bool muted = false;
    bool device_open = false;
};

class GardenSound {
public:
    /// The nodes a spring's stream crosses on a typical rock (some 13 on the rock of seed 1): the streams'
    /// flow summed node by node over this is about the springs that feed them.
    static constexpr float STREAM_NODES_PER_FLOW = 12.0f;
    /// A lake of this area (scene units², seen from above; the rock is 16 units across) or more is all the
    /// lake one hears.
    static constexpr float FULL_LAKE_AREA = 16.0f;

    GardenSound() = default;
    GardenSound(const GardenSound&) = delete;
    GardenSound& operator=(const GardenSound&) = delete;

    /// Opens the sound card, which plays from then on (or logs that there is none): the volume and mute
    /// given before hold from its first sample. `headless`: a card is opened only when SDL_AUDIODRIVER
    /// names a driver (`disk` for tests); otherwise it runs silent. Once; later calls do nothing.
    void open_device(bool headless);
    /// Publishes what the garden sounds like now.
    void after_tick(const GardenHearing& hearing);
    void set_muted(bool muted);
    [[nodiscard]] bool muted() const { return bus().muted(); }
    /// 0..1 (clamped); the gain glides there.
    void set_volume(float volume) { bus().set_volume(volume); }
    [[nodiscard]] float volume() const { return bus().volume(); }
    /// The settings file that keeps the player's sound choices: section "audio", keys "volume" (a whole
    /// number, 0 to 100) and "muted" (a boolean), beside the other sections of the file. Empty: none.
    static constexpr const char* SECTION_AUDIO = "audio";
    static constexpr const char* KEY_VOLUME = "volume";
    static constexpr const char* KEY_MUTED = "muted";
    void set_preference_file(std::filesystem::path file) { preference_file_ = std::move(file); }
    /// Applies the kept choices that the file holds and that are valid (a volume outside 0 to 100, or a
    /// value of the wrong kind, is passed over). A missing or unreadable file changes nothing.
    void load_preference();
    /// The player's own changes (the M key, the `mute` command): applied, then kept in the file. A file
    /// that exists but cannot be read is never overwritten; a choice not kept logs one line why.
    void choose_muted(bool muted);
    void choose_volume(int percent);
    [[nodiscard]] GardenSoundStatus status() const;
    /// Seconds of sound the card has played (silence included); 0 without one. Any thread.
    [[nodiscard]] double seconds_played() const;
    /// The line the `sound` command prints: "sound voices N level -XX.X dBFS muted 0".
    [[nodiscard]] static std::string status_line(const GardenSoundStatus& s);

    /// The soundscape the device plays from; tests render it directly.
    [[nodiscard]] Soundscape& soundscape() { return soundscape_; }

private:
    engine::MasterBus& bus() { return device_ ? device_->master() : unopened_; }
    const engine::MasterBus& bus() const { return device_ ? device_->master() : unopened_; }

    Soundscape soundscape_;
    // Holds the volume and mute until the device opens; the device's own bus takes them then.
    engine::MasterBus unopened_;
    std::unique_ptr<engine::AudioDevice> device_;  // after soundscape_: closed (its callback ended) first
    std::filesystem::path preference_file_;
    uint64_t lakes_seen_ = 0;                       // id of the lake mesh whose area is `lake_area_`
    float lake_area_ = 0.0f;
};

}  // namespace verdantia::game
