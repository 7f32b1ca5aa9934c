#pragma once
// The sound card, through SDL2: one output stream at 48 kHz, stereo float, whose callback runs the
// master bus over the game's source. With no device (headless, no sound server, no driver) it logs one
// line and stays silent; the rest of the game never notices.

#include <SDL.h>

#include "engine/audio/master_bus.hpp"

namespace verdantia::engine {

class AudioDevice {
public:
    /// Opens the default output and starts it pulling from `source`, which must outlive the device, at
    /// `volume` (0..1) and muted or not from its first block on. With `only_named_driver` it opens one only
    /// when SDL_AUDIODRIVER names a driver (a headless run has no speakers to look for). Never fails
    /// loudly: see `is_open`.
    explicit AudioDevice(AudioSource& source, float volume = 1.0f, bool muted = false, bool only_named_driver = false);
    /// Stops the stream; SDL waits for a running callback to return first.
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    /// Whether a device is playing; false means the game runs silent.
    bool is_open() const { return device_ != 0; }
    /// Volume, mute and level; usable whether or not a device opened.
    MasterBus& master() { return bus_; }

private:
    static void callback(void* user, Uint8* stream, int bytes);

    AudioSource& source_;
    MasterBus bus_;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace verdantia::engine
