/*
 * Finishes a frame with full-screen triangles drawn into whichever framebuffer the caller has
 * bound. render picks the resolve or the screen effect, runs the occlusion pass first when the
 * resolve wants it, then draws the overlay on top. set_overlay fills the overlay texture ahead of
 * time, in part or whole, and draw_overlay only samples it. Material textures count up from the
 * first material unit while the stage's own inputs sit at the last ones.
 */
#include "engine/render/post_stage.hpp"

#include <algorithm>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "engine/core/log.hpp"
#include "engine/render/frame_targets.hpp"
#include "engine/render/frame_uniforms.hpp"
#include "engine/render/gl_check.hpp"
#include "engine/render/gpu_cache.hpp"
#include "engine/render/material_binder.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/shader_library.hpp"
#include "engine/render/tilt_shift_overlay.hpp"

namespace verdantia::engine {
namespace {

// Full-screen passes neither test nor write depth and draw both faces.
void set_full_screen_state() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
}

// Binds `texture` on `unit` for the sampler `name` of `program` (in use); leaves unit 0 active.
void bind_input(const ShaderProgram& program, const char* name, int unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(program.location(name), unit);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace

void PostStage::render(GLuint scene_color, GLuint scene_depth, int w, int h) {
    glViewport(0, 0, w, h);
    // A shown screen effect takes the resolve's place. Its material's textures take the units from
    // FIRST_MATERIAL_UNIT on, the scene buffer the last unit.
    ShaderProgram* p = &post_;
    // A missing effect, a hidden one and one without a material all lead to the plain resolve.
    const Material* effect = screen_effect_ && screen_effect_->visible ? screen_effect_->material().get() : nullptr;
    if (effect) {
        ShaderProgram* effect_program = shaders_.get(effect->shader());
        if (effect_program) p = effect_program;  // else it did not build (logged): the plain resolve
    }
    // Ambient occlusion belongs to the plain resolve: its pass first, into its own half-size buffer.
    const bool occlusion = p == &post_ && ambient_occlusion_.enabled && _draw_ambient_occlusion(scene_depth);
    // The occlusion pass leaves its half-size viewport and its own program behind, so both are set
    // after it.
    glViewport(0, 0, w, h);
    glUseProgram(p->id());
    if (p != &post_) {
        materials_.apply(*p, *effect);
    } else {
        glUniform1i(p->location("u_edge_filter"), edge_filter_ ? 1 : 0);
        glUniform2f(p->location("u_target"), static_cast<float>(w), static_cast<float>(h));
        // Sent in both cases, since the program would otherwise keep the 1 of an earlier frame
        // after occlusion is turned off or fails.
        glUniform1i(p->location("u_ssao"), occlusion ? 1 : 0);
        if (occlusion) {
            bind_input(*p, "u_ao", LAST_MATERIAL_UNIT - 1, ao_texture_.id());
            bind_input(*p, "u_depth", LAST_MATERIAL_UNIT - 2, scene_depth);
            const glm::mat4& m = ambient_occlusion_.projection;
            // In a perspective projection these are the two entries that tie clip depth to view
            // depth, enough for the shader to go back from one to the other.
            glUniform2f(p->location("u_depth_to_view"), m[2][2], m[3][2]);
        }
    }
    // Comes after the material's uniforms, so the scene buffer holds the last unit and u_scene
    // points to it even if apply used that unit.
    bind_input(*p, "u_scene", LAST_MATERIAL_UNIT, scene_color);
    set_full_screen_state();
    MaterialBinder::apply_blend(BlendMode::Opaque);
    cache_.draw_full_screen_triangle();
    ++stats_.post_passes;
    draw_overlay();
}

// Renders visibility into a buffer that is kept between frames and rebuilt only when the size
// changes. A false return makes render tell the resolve to go without occlusion, so the frame is
// still drawn.
bool PostStage::_draw_ambient_occlusion(GLuint scene_depth) {
    ShaderProgram* program = shaders_.get("ssao");
    if (!program || !scene_depth) return false;  // did not build (logged): no occlusion
    // The size is asked of the depth texture because render's w and h are the frame's, while the
    // scene buffer may be smaller under a render scale.
    GLint depth_size[2] = {0, 0};
    glBindTexture(GL_TEXTURE_2D, scene_depth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &depth_size[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &depth_size[1]);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Halving rounds down but never reaches zero: 1281 x 1 becomes 640 x 1.
    const int w = std::max(1, depth_size[0] / 2), h = std::max(1, depth_size[1] / 2);
    if (!ao_fbo_ || w != ao_width_ || h != ao_height_) {
        ao_fbo_ = GlFramebuffer::create();
        ao_texture_ = make_color_texture(w, h);
        if (!ao_fbo_ || !ao_texture_) return false;
        // render's target is already bound at this point, so the binding is saved and put back
        // around the setup.
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_FRAMEBUFFER, ao_fbo_.id());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ao_texture_.id(), 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        if (!complete || !gl_check("making the ambient occlusion buffer")) {
            // Without a framebuffer the size test above fails next time, so the following frame
            // tries again.
            ao_fbo_.reset();
            return false;
        }
        ao_width_ = w;
        ao_height_ = h;
    }
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ao_fbo_.id());
    glViewport(0, 0, w, h);
    glUseProgram(program->id());
    const AmbientOcclusion& ao = ambient_occlusion_;
    glUniform1f(program->location("u_ssao_radius"), ao.radius);
    glUniform1f(program->location("u_ssao_intensity"), ao.intensity);
    glUniformMatrix4fv(program->location("u_projection"), 1, GL_FALSE, glm::value_ptr(ao.projection));
    const glm::mat4 inverse = glm::inverse(ao.projection);
    glUniformMatrix4fv(program->location("u_inverse_projection"), 1, GL_FALSE, glm::value_ptr(inverse));
    bind_input(*program, "u_depth", FIRST_MATERIAL_UNIT, scene_depth);
    set_full_screen_state();
    MaterialBinder::apply_blend(BlendMode::Opaque);
    cache_.draw_full_screen_triangle();
    ++stats_.post_passes;
    // The resolve that follows draws into the bound framebuffer and must find the frame's target
    // there.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    return true;
}

void PostStage::draw_overlay() {
    // Hiding is separate from clearing: a hidden overlay keeps its texture and can be shown again
    // without an upload.
    if (!overlay_present_ || !overlay_visible_) return;
    glUseProgram(overlay_.id());
    bind_input(overlay_, "u_overlay", FIRST_MATERIAL_UNIT, overlay_texture_.id());
    set_full_screen_state();
    MaterialBinder::apply_blend(BlendMode::Premultiplied);
    cache_.draw_full_screen_triangle();
}

// Uploads only the changed rectangle of the image, unless the texture is new. The pixels are read
// during the call.
bool PostStage::set_overlay(const uint8_t* bgra, int width, int height, int stride, PixelRect dirty) {
    // The stride must be whole pixels because OpenGL takes the row length in pixels: for a width
    // of 100, 400 and 408 pass, 396 and 402 do not.
    if (!bgra || width <= 0 || height <= 0 || width > 16384 || height > 16384 || stride < width * 4 ||
        stride % 4 != 0) {
        log_error("[Render] overlay rejected: {} x {} pixels, stride {}{}", width, height, stride,
                  bgra ? "" : ", no pixels");
        return false;
    }
    const bool resized = !overlay_texture_ || width != overlay_width_ || height != overlay_height_;
    if (resized) {
        // Made in a local first, so a failed allocation leaves the previous overlay and its size
        // in place.
        GlTexture texture = make_color_texture(width, height);
        if (!texture || !gl_check("allocating the overlay")) return false;
        overlay_texture_ = std::move(texture);
        overlay_width_ = width;
        overlay_height_ = height;
        // A new texture has no contents yet, so the caller's rectangle is widened to the whole
        // image.
        dirty = PixelRect{0, 0, width, height};
    }
    // Both edges are clipped to the image: x = -10 with width 30 becomes the columns 0 to 19. A
    // negative width counts as zero.
    const int x0 = std::clamp(dirty.x, 0, width);
    const int y0 = std::clamp(dirty.y, 0, height);
    const int x1 = std::clamp(dirty.x + std::max(dirty.width, 0), 0, width);
    const int y1 = std::clamp(dirty.y + std::max(dirty.height, 0), 0, height);
    overlay_present_ = true;
    // Nothing to upload is a success, and the upload counters stay unchanged.
    if (x1 <= x0 || y1 <= y0) return true;
    // Texture row t holds image row t, so the image's top row is at texture v = 0; the overlay
    // shader maps the top of the screen there.
    glBindTexture(GL_TEXTURE_2D, overlay_texture_.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    // For x0 = 3, y0 = 2 and a stride of 400 the first byte is 2 * 400 + 3 * 4 = 812.
    const uint8_t* first = bgra + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, first);
    // The row length is global unpack state; left set, it would skew later uploads of other
    // textures.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!gl_check("uploading the overlay")) return false;
    ++stats_.overlay_uploads;
    stats_.overlay_pixels_uploaded += static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
    return true;
}

// With the texture gone, the next set_overlay allocates again and uploads the full image.
void PostStage::clear_overlay() {
    overlay_present_ = false;
    overlay_texture_.reset();
    overlay_width_ = overlay_height_ = 0;
}

}  // namespace verdantia::engine
