#pragma once
// The post stage: the scene buffer written into the frame's target by one full-screen pass, then the
// interface overlay composited over it. The pass is the plain resolve ("post", texel for texel, or with
// its edge filter, which smooths the stair-steps of edges in the same pass) or,
// while one is shown, the screen effect (the tilt-shift blur), which samples the scene buffer with
// linear filtering; either way it lies beneath the overlay.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>

#include "engine/render/gl_object.hpp"

namespace verdantia::engine {

class GpuCache;
class MaterialBinder;
class ShaderLibrary;
class ShaderProgram;
class TiltShiftOverlay;
struct PixelRect;
struct RenderStats;

/// Main-thread object of the renderer; needs its GL context current for every call and for its
/// destruction.
/// Screen-space ambient occlusion of one frame: read from the scene buffer's depth by the plain
/// resolve and multiplied into its colour.
struct AmbientOcclusion {
    bool enabled = false;
    float radius = 1.0f;      // world units
    float intensity = 2.5f;   // exponent of the visibility
    glm::mat4 projection{1.0f};  // the frame's camera projection, to go between depth and view space
};

class PostStage {
public:
    /// Every collaborator and program must outlive the stage.
    PostStage(GpuCache& cache, MaterialBinder& materials, ShaderLibrary& shaders, RenderStats& stats,
              ShaderProgram& post, ShaderProgram& overlay)
        : cache_(cache), materials_(materials), shaders_(shaders), stats_(stats), post_(post), overlay_(overlay) {}

    /// Draws the pass reading `scene_color` (and `scene_depth` for ambient occlusion) and then the
    /// overlay into the bound framebuffer, w x h.
    void render(GLuint scene_color, GLuint scene_depth, int w, int h);
    /// The ambient occlusion of the next frames; off by default. A shown screen effect leaves it out.
    void set_ambient_occlusion(const AmbientOcclusion& ao) { ambient_occlusion_ = ao; }

    /// As `Renderer::set_overlay`.
    bool set_overlay(const uint8_t* bgra_premultiplied, int width, int height, int stride, PixelRect dirty);
    void clear_overlay();
    void set_overlay_visible(bool visible) { overlay_visible_ = visible; }
    void set_screen_effect(std::shared_ptr<const TiltShiftOverlay> effect) { screen_effect_ = std::move(effect); }
    /// As `Renderer::set_antialiasing`: the plain resolve smooths edges ("post" with u_edge_filter).
    void set_edge_filter(bool on) { edge_filter_ = on; }
    [[nodiscard]] bool edge_filter() const { return edge_filter_; }

private:
    void draw_overlay();
    /// Draws the occlusion pass from `scene_depth` into its half-size buffer, leaving the bound
    /// framebuffer bound again. False when it cannot (its program did not build, a buffer failed).
    bool _draw_ambient_occlusion(GLuint scene_depth);

    GpuCache& cache_;
    MaterialBinder& materials_;
    ShaderLibrary& shaders_;
    RenderStats& stats_;
    ShaderProgram& post_;
    ShaderProgram& overlay_;
    std::shared_ptr<const TiltShiftOverlay> screen_effect_;
    GlTexture overlay_texture_;
    int overlay_width_ = 0, overlay_height_ = 0;
    bool overlay_present_ = false;
    bool overlay_visible_ = true;
    bool edge_filter_ = false;
    AmbientOcclusion ambient_occlusion_;
    GlFramebuffer ao_fbo_;
    GlTexture ao_texture_;  // the visibility, half the scene buffer's size
    int ao_width_ = 0, ao_height_ = 0;
};

}  // namespace verdantia::engine
