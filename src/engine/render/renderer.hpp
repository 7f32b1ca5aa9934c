#pragma once
// The OpenGL renderer. Each frame it brings the GPU copies of the scene's objects up to date
// (uploading only those whose version changed), draws the sun's shadow maps (keeping each whose light
// box and casters are those of the frame before), then the scene as the camera sees it into its scene
// buffer: opaque meshes lit by the lights, the procedural sky behind them, blended meshes far to near,
// then lines. The post stage then writes the scene buffer into the
// target through a full-screen pass, and the interface overlay is composited over the target.
//
// Colours in scene objects are as picked (sRGB-encoded); shaders light in linear space, tone-map and
// encode, so the scene buffer holds display-ready values and the overlay blends in display space as
// Cairo drew it. The post stage's one pass today ("post") resolves the scene buffer into the target
// texel for texel; a shown screen effect (the tilt-shift blur, which samples the scene buffer with
// linear filtering) takes its place, beneath the overlay.
//
// Steady frames allocate nothing on the heap: scratch lists keep their capacity between frames.
//
// The frame's parts, a pair of files each: gpu_cache (the GPU copies and their uploads),
// frame_uniforms (the values every shader reads), draw_list (the frame's draws), shadow_pass,
// color_pass, post_stage (resolve or screen effect, then the overlay), frame_targets (the scene
// buffer and the offscreen frame) and material_binder (a material's uniforms and GL state).

#include <cstdint>
#include <filesystem>
#include <glm/vec2.hpp>
#include <memory>

#include "engine/image/image.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/render_target.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/shadow_frustum.hpp"

#ifndef VERDANTIA_SHADER_DIR
#define VERDANTIA_SHADER_DIR "shaders"
#endif

namespace verdantia::engine {

class TiltShiftOverlay;

struct RendererSettings {
    std::filesystem::path shader_dir = VERDANTIA_SHADER_DIR;
    int shadow_map_size = 1024;  // texels along each side of each cascade's map
    int msaa_samples = 4;        // 0 or 1: no multisampling; clamped to what the driver offers
};

/// Running totals since the renderer was made; a test takes differences around a frame.
struct RenderStats {
    uint64_t frames = 0;
    uint64_t mesh_uploads = 0;      // vertex and index arrays of a Mesh
    uint64_t instance_uploads = 0;  // instance buffers of an InstancedMesh
    uint64_t texture_uploads = 0;   // pixels of a Texture (whole or sub-image)
    uint64_t line_uploads = 0;      // segments of a LineMesh
    uint64_t overlay_uploads = 0;   // calls of set_overlay that sent pixels
    uint64_t overlay_pixels_uploaded = 0;
    uint64_t draw_calls = 0;  // colour pass, sky and overlay excluded
    uint64_t shadow_draw_calls = 0;
    uint64_t shadow_cascades_skipped = 0;  // cascades with nothing drawn in their slice of the view
    uint64_t shadow_cascades_reused = 0;   // cascades whose map from the frame before still held
    uint64_t instances_drawn = 0;          // by instanced draws
    uint64_t post_passes = 0;              // full-screen passes of the post stage
};

/// A rectangle of pixels; origin at the top left, as the interface measures.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// One frame of a headset: both eyes' views and the textures they go into.
struct StereoView {
    /// The shadow pass's view, drawn once for both eyes: between them, seeing what both see.
    Camera head;
    Camera eyes[2];  // left, right
    glm::ivec2 eye_size{0};
    /// GL_TEXTURE_2D names of the eyes' images this frame (not the renderer's; a swapchain's).
    uint32_t eye_textures[2] = {0, 0};
    /// The textures are GL_RGBA8 and take linear values; otherwise they are GL_SRGB8_ALPHA8 and take the
    /// post stage's display-ready values as they are.
    bool linear_targets = false;
};

/// Lives on the thread whose GL context is current when it is made, and needs that context current
/// for every call and for its destruction.
class Renderer {
public:
    /// Null (logged) when the context lacks what is needed or a core shader ("basic", "sky",
    /// "shadow_depth", "lines", "post", "overlay") does not build.
    [[nodiscard]] static std::unique_ptr<Renderer> create(const RendererSettings& settings = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Draws `scene` as `camera` sees it (the scene's own `camera` field is not read) into
    /// `target`, post stage and overlay included; the scene buffer follows the target's size.
    /// False (logged) when the size is not positive or a buffer cannot be made; an offscreen
    /// target then keeps its previous frame.
    bool render(const Scene& scene, const Camera& camera, const RenderTarget& target);
    /// Draws `scene` for a headset: one upload of what changed and one shadow pass (from `view.head`), then
    /// for each eye the colour pass and the post stage, without the interface overlay, into its texture.
    /// The left eye also becomes the offscreen frame (for `read_frame` and `present`), holding the same
    /// display-ready values a flat frame holds. False (logged) for a size that is not positive, a missing
    /// texture or a buffer that cannot be made.
    bool render_stereo(const Scene& scene, const StereoView& view);
    /// Copies the last offscreen frame into the window's default framebuffer of the given size
    /// (scaled when the sizes differ). The caller then swaps the window. False (logged) on a GL
    /// error.
    bool present(int drawable_width, int drawable_height);
    /// The last offscreen frame as an RGBA8 image, row 0 at the top, opaque. Empty (logged) before
    /// the first offscreen frame or on a GL error.
    [[nodiscard]] Image read_frame();
    /// Size of the offscreen frame (0 x 0 before the first).
    [[nodiscard]] glm::ivec2 frame_size() const;

    /// Takes the interface image to lay over every frame: premultiplied BGRA bytes as Cairo's
    /// ARGB32 holds them (one 32-bit word per pixel, alpha in the top byte), `stride` bytes a row.
    /// Only `dirty` (clipped to the image) is sent to the GPU, except when the size changed, which
    /// sends everything. Blended with ONE, ONE_MINUS_SRC_ALPHA over the whole frame. False (logged),
    /// overlay unchanged, for null pixels, a non-positive size or a stride below width x 4 or not a
    /// multiple of 4.
    bool set_overlay(const uint8_t* bgra_premultiplied, int width, int height, int stride, PixelRect dirty);
    /// Removes the overlay.
    void clear_overlay();
    /// Hides or shows the overlay without discarding it (a photograph hides the interface).
    void set_overlay_visible(bool visible);

    /// The screen effect of the post stage: while it is visible it replaces the plain resolve of
    /// the scene buffer, beneath the overlay. Null removes it.
    void set_screen_effect(std::shared_ptr<const TiltShiftOverlay> effect);

    [[nodiscard]] const RenderStats& stats() const;
    /// The nearest cascade's shadow box of the last frame (invalid when no light cast shadows).
    [[nodiscard]] const ShadowFrustum& last_shadow_frustum() const;
    /// All cascades of the last frame (count 0 when no light cast shadows).
    [[nodiscard]] const ShadowCascades& last_shadow_cascades() const;
    /// Multisampling in use (0 when none).
    [[nodiscard]] int msaa_samples() const;
    /// The anti-aliasing from the next frame on: `msaa_samples` as in RendererSettings (the scene buffer
    /// is made again when they change), and, with `edge_filter`, the post stage's plain resolve smooths
    /// the stair-steps of edges in its one pass, which costs a software rasteriser far less than
    /// multisampling every scene pass. A shown screen effect replaces the resolve, and its filter.
    void set_antialiasing(int msaa_samples, bool edge_filter);
    [[nodiscard]] bool edge_filter() const;
    /// The scene passes draw into a buffer `scale` (0.25 to 1; 1 for a value that is not finite) of the
    /// frame's width and height, which the post stage's plain resolve stretches over the frame with
    /// linear filtering: at 0.7 half the pixels are shaded. 1 (the default) draws texel for texel. The
    /// interface overlay keeps the frame's own resolution; a screen effect expects the scale 1.
    void set_render_scale(float scale);
    [[nodiscard]] float render_scale() const;

private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace verdantia::engine
