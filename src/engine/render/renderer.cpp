/*
 * Builds the renderer's parts and runs them in order for each frame. create checks the context and
 * the core shaders before it makes an object, so a Renderer that exists has its programs. render
 * sizes the targets, gathers the draw list, draws shadows, then the scene at the render scale, and
 * lets the post stage write the result to the frame's target. The other methods pass settings on
 * to the part that owns them, where the next frame picks them up.
 */
#include "engine/render/renderer.hpp"
#include <algorithm>
#include <cmath>


#include "engine/core/log.hpp"
#include "engine/render/color_pass.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/frame_targets.hpp"
#include "engine/render/frame_uniforms.hpp"
#include "engine/render/gl_check.hpp"
#include "engine/render/gpu_cache.hpp"
#include "engine/render/material_binder.hpp"
#include "engine/render/post_stage.hpp"
#include "engine/render/shader_library.hpp"
#include "engine/render/shadow_pass.hpp"
#include "engine/render/tilt_shift_overlay.hpp"

namespace verdantia::engine {

// Member order matters: members are built from top to bottom and destroyed in reverse. The
// statistics, shader library, cache and binder come before the passes that hold references to
// them, and so outlive them.
struct Renderer::Impl {
    // The core programs, which every frame needs. Owned by the shader library.
    struct CorePrograms {
        ShaderProgram& basic;
        ShaderProgram& sky;
        ShaderProgram& shadow_depth;
        ShaderProgram& lines;
        ShaderProgram& post;
        ShaderProgram& overlay;
    };

    Impl(const RendererSettings& settings, ShaderLibrary&& library, const CorePrograms& core)
        : shaders(std::move(library)),
          basic(core.basic),
          cache(stats),
          materials(cache),
          shadows(settings.shadow_map_size, core.shadow_depth, stats),
          color(cache, materials, stats, core.sky, core.lines),
          post(cache, materials, shaders, stats, core.post, core.overlay) {}

    RenderStats stats;
    ShaderLibrary shaders;
    ShaderProgram& basic;  // draws a mesh whose material's shader does not build
    GpuCache cache;
    MaterialBinder materials;
    FrameTargets targets;
    float render_scale = 1.0f;  // of the scene buffer's sides against the frame's
    DrawList draws;
    ShadowPass shadows;
    ColorPass color;
    PostStage post;
    FrameUniforms frame;
    // Advances once for each frame that got its buffers; the colour pass receives it with the
    // frame's uniforms.
    uint64_t frame_stamp = 0;
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::create(const RendererSettings& settings) {
    // The version is ten times the major number plus the minor, so 33 means 3.3 and 46 means 4.6.
    if (epoxy_gl_version() < 33) {
        log_error("[Render] OpenGL 3.3 or later is needed; the context offers {}.{}", epoxy_gl_version() / 10,
                  epoxy_gl_version() % 10);
        return nullptr;
    }
    ShaderLibrary library(settings.shader_dir);
    ShaderProgram* basic = library.get("basic");
    ShaderProgram* sky = library.get("sky");
    ShaderProgram* shadow_depth = library.get("shadow_depth");
    ShaderProgram* lines = library.get("lines");
    ShaderProgram* post = library.get("post");
    ShaderProgram* overlay = library.get("overlay");
    // Each core program is required, since the parts hold them by reference and do not test for
    // null later.
    if (!basic || !sky || !shadow_depth || !lines || !post || !overlay) {
        log_error("[Render] core shaders missing in {}", settings.shader_dir.string());
        return nullptr;
    }
    // The programs stay where they are when the library moves: it holds them by unique_ptr.
    auto impl = std::make_unique<Impl>(settings, std::move(library),
                                       Impl::CorePrograms{*basic, *sky, *shadow_depth, *lines, *post, *overlay});
    // Runs before the log message below, which reports the sample count the targets hold, not the
    // one asked for.
    impl->targets.init(settings.msaa_samples);
    if (!impl->cache.init() || !impl->shadows.init() || !gl_check("setting up the renderer")) {
        return nullptr;
    }
    log_info("[Render] renderer ready: shaders from {}, shadow map {} px, {}x multisampling",
             settings.shader_dir.string(), settings.shadow_map_size, impl->targets.samples());
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

// Draws one frame; the order of the passes is fixed by what each reads from the one before.
// Returns false for a size outside 1 to 16384, a buffer that cannot be made, or an OpenGL error
// found at the end.
bool Renderer::render(const Scene& scene, const Camera& camera, const RenderTarget& target) {
    Impl& r = *impl_;
    const int width = target.size.x;
    const int height = target.size.y;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        log_error("[Render] cannot render a frame of {} x {}", width, height);
        return false;
    }
    gl_check("before the frame");  // errors of other code are reported, not blamed on this frame
    const bool offscreen = target.kind == RenderTarget::Kind::Offscreen;
    // The scene passes draw at the render scale; the post stage brings the scene buffer to the frame.
    const int scene_width = std::max(1, static_cast<int>(std::lround(width * r.render_scale)));
    // Rounded to the nearest pixel and kept at 1 or more: at a scale of 0.25 a side of 1281 gives
    // 320, and a side of 1 gives 1, not 0.
    const int scene_height = std::max(1, static_cast<int>(std::lround(height * r.render_scale)));
    // Both buffers are secured before the stamp advances or anything is drawn; a failure here
    // leaves the frame count alone.
    if (!r.targets.ensure_scene_buffer(scene_width, scene_height) ||
        (offscreen && !r.targets.ensure_frame(width, height))) {
        return false;
    }
    ++r.frame_stamp;
    r.frame = compute_frame_uniforms(scene, camera,
                                     glm::vec2(static_cast<float>(scene_width), static_cast<float>(scene_height)));
    GpuCache::set_missing_attribute_values();

    // Ambient occlusion reads the scene's depth, which a multisampled frame resolves for it.
    AmbientOcclusion ao;
    // A scene without an environment keeps the default, which is off.
    if (const Environment* env = scene.environment.get(); env && env->ssao_enabled) {
        ao = AmbientOcclusion{true, env->ssao_radius, env->ssao_intensity, camera.projection};
    }
    // Handed over every frame, also when off, so that switching it off in the scene takes effect
    // at once. The depth resolve must be set before the colour pass draws.
    r.post.set_ambient_occlusion(ao);
    r.targets.set_resolve_depth(ao.enabled);
    // The draw list feeds both passes below, and the colour pass also takes the finished shadows,
    // so these three calls cannot change places.
    r.draws.gather(scene, r.frame.view, r.cache, r.shaders, r.basic);
    r.shadows.render(scene, camera, r.draws, r.frame);
    r.color.render(scene, r.draws, r.shadows, r.frame, r.frame_stamp, r.targets);
    // The post stage draws into the bound framebuffer, so the target is chosen here; 0 is the
    // window's back buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? r.targets.frame_framebuffer() : 0);
    r.post.render(r.targets.scene_color(), r.targets.scene_depth(), width, height);

    // Leaves plain state for other code that uses the context. The depth mask matters most: while
    // it is off, clearing the depth buffer has no effect.
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    r.cache.collect_garbage();
    ++r.stats.frames;
    const bool ok = gl_check("rendering a frame");
    // Told to the targets even when the check above reported an error; the caller learns of that
    // from the return value.
    if (offscreen) r.targets.frame_drawn();
    return ok;
}

bool Renderer::present(int drawable_width, int drawable_height) {
    return impl_->targets.present(drawable_width, drawable_height);
}

Image Renderer::read_frame() {
    return impl_->targets.read_frame();
}

glm::ivec2 Renderer::frame_size() const {
    return impl_->targets.frame_size();
}

bool Renderer::set_overlay(const uint8_t* bgra, int width, int height, int stride, PixelRect dirty) {
    return impl_->post.set_overlay(bgra, width, height, stride, dirty);
}

void Renderer::clear_overlay() {
    impl_->post.clear_overlay();
}

void Renderer::set_overlay_visible(bool visible) {
    impl_->post.set_overlay_visible(visible);
}

void Renderer::set_screen_effect(std::shared_ptr<const TiltShiftOverlay> effect) {
    impl_->post.set_screen_effect(std::move(effect));
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
const ShadowFrustum& Renderer::last_shadow_frustum() const {
    return impl_->shadows.frustum();
}
const ShadowCascades& Renderer::last_shadow_cascades() const {
    return impl_->shadows.cascades();
}
// The two kinds of smoothing are independent: samples belong to the scene targets, the edge filter
// to the plain resolve, and both can be on together.
void Renderer::set_antialiasing(int msaa_samples, bool edge_filter) {
    impl_->targets.set_samples(msaa_samples);
    impl_->post.set_edge_filter(edge_filter);
}

void Renderer::set_render_scale(float scale) {
    // Finite values are limited, so 0.1 becomes 0.25 and 3 becomes 1. Infinity and NaN give full
    // size; NaN needs the test because clamp would let it through.
    impl_->render_scale = std::isfinite(scale) ? std::clamp(scale, 0.25f, 1.0f) : 1.0f;
}

float Renderer::render_scale() const {
    return impl_->render_scale;
}

bool Renderer::edge_filter() const {
    return impl_->post.edge_filter();
}

// Asked of the targets, since set_antialiasing may have changed the count given at creation.
int Renderer::msaa_samples() const {
    return impl_->targets.samples();
}

}  // namespace verdantia::engine
