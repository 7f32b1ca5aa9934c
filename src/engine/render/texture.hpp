#pragma once
// An RGBA8 texture held on the CPU as an `Image`. The renderer uploads it when its version has
// changed; a change of content at the same size is a sub-image update on the GPU.

#include <cstdint>
#include <memory>

#include "engine/image/image.hpp"

namespace verdantia::engine {

enum class TextureFilter : uint8_t { Nearest, Linear, LinearMipmap };
enum class TextureWrap : uint8_t { ClampToEdge, Repeat };

/// Main-thread object; share it by shared_ptr. Not copyable: its identity keys the GPU copy.
class Texture {
public:
    /// An empty texture; shaders sampling it see the renderer's 1 x 1 black placeholder.
    Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /// A texture holding `image`; null (logged) when the image is empty or malformed.
    [[nodiscard]] static std::shared_ptr<Texture> from_image(Image image);

    /// Replaces the pixels (any size up to 16384 x 16384). Returns false (logged) and keeps the
    /// previous pixels when `image` is empty or its byte count is not width x height x 4.
    [[nodiscard]] bool update(Image image);
    /// Overwrites the pixels from `rgba` (width x height x 4 bytes, rows top to bottom) at the
    /// present size. False (logged), pixels kept, when `size` differs or the texture is empty.
    [[nodiscard]] bool update_bytes(const uint8_t* rgba, size_t size);

    [[nodiscard]] const Image& image() const { return image_; }
    [[nodiscard]] int width() const { return image_.width; }
    [[nodiscard]] int height() const { return image_.height; }
    [[nodiscard]] bool empty() const { return image_.empty(); }

    [[nodiscard]] uint64_t id() const { return id_; }
    /// Grows by one at every change of the pixels.
    [[nodiscard]] uint64_t version() const { return version_; }

    /// Sampling; read by the renderer at every bind, so a change takes effect on the next frame.
    /// Data textures read with texelFetch (the water textures) ignore both.
    TextureFilter filter = TextureFilter::Linear;
    TextureWrap wrap = TextureWrap::ClampToEdge;

private:
    uint64_t id_;
    uint64_t version_ = 1;
    Image image_;
};

}  // namespace verdantia::engine
