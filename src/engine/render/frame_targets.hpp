#pragma once
// The framebuffers a frame is drawn through: the scene buffer, which the colour pass draws into (by
// way of a multisampled buffer when multisampling is on) and the post stage reads, and the offscreen
// frame, the renderer's own target, kept from frame to frame for reading back and presenting. Each
// follows the size of the frame asked for.

#include <glm/vec2.hpp>

#include "engine/image/image.hpp"
#include "engine/render/gl_object.hpp"

namespace verdantia::engine {

/// Main-thread object of the renderer; needs its GL context current for every call and for its
/// destruction.
class FrameTargets {
public:
    /// Takes the multisampling to use: `requested` samples (0 or 1: none), at most what the driver
    /// offers.
    void init(int requested_samples);
    /// Changes the multisampling as `init` takes it; the scene buffer is made again on its next use
    /// when the samples in use change.
    void set_samples(int requested_samples);
    /// Multisampling in use (0 when none).
    [[nodiscard]] int samples() const { return samples_; }

    /// Makes the scene buffer w x h unless it is already. False (logged) when a buffer cannot be made.
    bool ensure_scene_buffer(int w, int h);
    /// Makes the offscreen frame w x h unless it is already; a new one holds no frame yet. False
    /// (logged) when it cannot be made.
    bool ensure_frame(int w, int h);

    /// Size of the scene buffer (0 x 0 before the first).
    [[nodiscard]] glm::ivec2 scene_size() const { return {scene_width_, scene_height_}; }
    /// The framebuffer the colour pass draws into.
    [[nodiscard]] GLuint scene_draw_framebuffer() const;
    /// Copies the multisampled buffer, if any, into the scene buffer's colour texture (and its depth,
    /// while `set_resolve_depth` asks for it).
    void resolve_scene() const;
    /// Whether `resolve_scene` copies the depth too (a screen-space pass reads it this frame).
    void set_resolve_depth(bool on) { resolve_depth_ = on; }
    /// The scene buffer's colour: RGBA8, edges clamped, linear filtering.
    [[nodiscard]] GLuint scene_color() const { return scene_color_.id(); }
    /// The scene buffer's depth: DEPTH_COMPONENT24, nearest filtering. Under multisampling it holds the
    /// frame's depth only while `set_resolve_depth` is on.
    [[nodiscard]] GLuint scene_depth() const { return scene_depth_.id(); }

    /// The offscreen frame's framebuffer.
    [[nodiscard]] GLuint frame_framebuffer() const { return frame_fbo_.id(); }
    /// Marks the offscreen frame as drawn.
    void frame_drawn() { has_frame_ = true; }
    [[nodiscard]] glm::ivec2 frame_size() const { return {width_, height_}; }

    /// Copies the last offscreen frame into the default framebuffer of the given size (scaled when
    /// the sizes differ). False before the first frame, for a non-positive size or on a GL error.
    bool present(int drawable_width, int drawable_height) const;
    /// The last offscreen frame as an RGBA8 image, row 0 at the top, opaque. Empty (logged) before
    /// the first offscreen frame or on a GL error.
    [[nodiscard]] Image read_frame() const;

private:
    int samples_ = 0;
    int max_samples_ = 0;  // what the driver offers
    int scene_width_ = 0, scene_height_ = 0;
    GlFramebuffer msaa_fbo_;
    GlRenderbuffer msaa_color_, msaa_depth_;
    GlFramebuffer scene_fbo_;
    GlTexture scene_color_;
    GlTexture scene_depth_;
    bool resolve_depth_ = false;
    int width_ = 0, height_ = 0;
    GlFramebuffer frame_fbo_;
    GlTexture frame_color_;
    bool has_frame_ = false;
};

/// An RGBA8 texture of w x h, no pixels yet, edges clamped, with linear filtering (what a
/// screen-space pass reading it wants). Holds 0 (logged) when GL refuses. Leaves no texture bound.
[[nodiscard]] GlTexture make_color_texture(int w, int h);
/// A 24-bit depth texture of w x h, edges clamped, nearest filtering. Holds 0 (logged) when GL refuses.
[[nodiscard]] GlTexture make_depth_texture(int w, int h);

}  // namespace verdantia::engine
