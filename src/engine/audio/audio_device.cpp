/*
 * Connects the master bus to an SDL output stream, or leaves device_ at zero and the game silent
 * when none can be opened. Once unpaused, SDL calls callback on its own thread, and each call has
 * the bus pull one block from the source.
 */
#include "engine/audio/audio_device.hpp"

#include "engine/core/log.hpp"

namespace verdantia::engine {

AudioDevice::AudioDevice(AudioSource& source, float volume, bool muted, bool only_named_driver) : source_(source) {
    bus_.set_volume(volume);
    bus_.set_muted(muted);
    if (only_named_driver && !SDL_getenv("SDL_AUDIODRIVER")) {
        log_info("[Audio] No sound device (headless; SDL_AUDIODRIVER names none); running silent");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_info("[Audio] No sound device ({}); running silent", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = AUDIO_SAMPLE_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = AUDIO_CHANNELS;
    want.samples = 1024;  // ~21 ms a block
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the hardware wants from exactly this format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        log_info("[Audio] No sound device (SDL_OpenAudioDevice: {}); running silent", SDL_GetError());
        // Balances the successful init above; the destructor skips its own quit when device_ is
        // zero.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // SDL opens a device paused, so no callback runs before this line, when device_ and the bus
    // are already set.
    SDL_PauseAudioDevice(device_, 0);
}

AudioDevice::~AudioDevice() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<AudioDevice*>(user);
    // A frame is two floats, 8 bytes, so a block of 8192 bytes holds 1024 frames.
    const int frames = bytes / static_cast<int>(sizeof(float) * AUDIO_CHANNELS);
    self->bus_.mix(self->source_, reinterpret_cast<float*>(stream), frames);
}

}  // namespace verdantia::engine
