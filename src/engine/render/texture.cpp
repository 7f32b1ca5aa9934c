/*
 * Holds a texture's pixels and guards their replacement. Both update paths check the input before
 * touching anything, so a rejected call leaves pixels and version as they were, and an accepted
 * one raises the version by one.
 */
#include "engine/render/texture.hpp"

#include <cstring>

#include "engine/core/log.hpp"
#include "engine/render/render_object_id.hpp"

namespace verdantia::engine {
namespace {
constexpr int MAX_TEXTURE_SIDE = 16384;
}

Texture::Texture() : id_(next_render_object_id()) {}

std::shared_ptr<Texture> Texture::from_image(Image image) {
    auto texture = std::make_shared<Texture>();
    // A successful first fill already takes the version from 1 to 2.
    if (!texture->update(std::move(image))) return nullptr;
    return texture;
}

bool Texture::update(Image image) {
    if (image.empty() || image.width > MAX_TEXTURE_SIDE || image.height > MAX_TEXTURE_SIDE ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        log_error("[Render] texture update rejected: {} x {} image with {} bytes", image.width, image.height,
                  image.rgba.size());
        return false;
    }
    image_ = std::move(image);
    ++version_;
    return true;
}

bool Texture::update_bytes(const uint8_t* rgba, size_t size) {
    // The exact size match keeps memcpy inside the existing buffer; width and height stay
    // unchanged.
    if (!rgba || image_.empty() || size != image_.rgba.size()) {
        log_error("[Render] texture byte update rejected: {} bytes for a {} x {} texture", size, image_.width,
                  image_.height);
        return false;
    }
    std::memcpy(image_.rgba.data(), rgba, size);
    ++version_;
    return true;
}

}  // namespace verdantia::engine
