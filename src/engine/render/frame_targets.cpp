/*
 * Owns the framebuffers a frame passes through: a scene buffer, with a multisampled twin when
 * samples are on, and an offscreen frame that can be shown in the window or read back as an image.
 * The ensure methods build a target only when its size changes or it is absent, and record the
 * size last, so a failed build is tried again. Changing the sample count drops the scene
 * framebuffer, which forces that rebuild. Presenting and reading back both depend on has_frame_,
 * which resizing the frame clears.
 */
#include "engine/render/frame_targets.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/render/gl_check.hpp"

namespace verdantia::engine {
namespace {

// Checks whichever framebuffer is bound, so callers bind theirs first; `what` only names it in the
// log.
bool framebuffer_complete(const char* what, int w, int h) {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    log_error("[Render] {} {} x {} incomplete: 0x{:04x}", what, w, h, static_cast<unsigned>(status));
    return false;
}

// Attaches a new renderbuffer of `format`, w x h (multisampled when samples > 0), to `attachment`
// of the bound framebuffer; the renderbuffer is left bound. Holds 0 when GL refuses.
GlRenderbuffer attach_renderbuffer(GLenum attachment, GLenum format, int samples, int w, int h) {
    GlRenderbuffer buffer = GlRenderbuffer::create();
    if (!buffer) return buffer;
    glBindRenderbuffer(GL_RENDERBUFFER, buffer.id());
    if (samples > 0) {
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer.id());
    return buffer;
}

}  // namespace

GlTexture make_color_texture(int w, int h) {
    GlTexture texture = GlTexture::create();
    if (!texture) return texture;
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

GlTexture make_depth_texture(int w, int h) {
    GlTexture texture = GlTexture::create();
    if (!texture) return texture;
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Nearest sampling returns stored depths; averaging across an edge would give a depth where no
    // surface lies.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void FrameTargets::init(int requested_samples) {
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // Read before set_samples, which clamps the request to this limit.
    max_samples_ = static_cast<int>(max_samples);
    set_samples(requested_samples);
}

void FrameTargets::set_samples(int requested_samples) {
    // With a limit of 4, a request for 8 gives 4 and a request for 1 or less gives 0, meaning no
    // multisampling. A limit of 1 would give 1, which the next line also turns into 0.
    int samples = requested_samples > 1 ? std::min(requested_samples, max_samples_) : 0;
    if (samples == 1) samples = 0;
    // An unchanged count keeps the present buffers, so repeated calls cost no rebuild.
    if (samples == samples_) return;
    samples_ = samples;
    scene_fbo_.reset();  // made again, with or without its multisampled buffer, before the next frame
    scene_width_ = scene_height_ = 0;
}

bool FrameTargets::ensure_scene_buffer(int w, int h) {
    if (w == scene_width_ && h == scene_height_ && scene_fbo_) return true;
    // Zeroed until the build succeeds, so that a half-made buffer is not taken for a finished one
    // by the test above.
    scene_width_ = scene_height_ = 0;
    // Whatever fails below leaves no scene buffer, so that the next frame tries again.
    const auto fail = [&] {
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        scene_fbo_.reset();
        return false;
    };
    scene_fbo_ = GlFramebuffer::create();
    scene_color_ = make_color_texture(w, h);
    if (!scene_fbo_ || !scene_color_) return fail();
    glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_color_.id(), 0);
    // The depth is a texture that screen-space passes read (ambient occlusion). With multisampling the
    // colour pass draws its depth into the multisampled buffer; `resolve_scene` copies it here on request.
    scene_depth_ = make_depth_texture(w, h);
    if (!scene_depth_) return fail();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, scene_depth_.id(), 0);
    if (!framebuffer_complete("scene buffer", w, h)) return fail();
    // The multisampled buffer uses the same size and formats as the textures above, as the
    // resolving blit needs matching depth formats and equal rectangles.
    if (samples_ > 0) {
        msaa_fbo_ = GlFramebuffer::create();
        if (!msaa_fbo_) return fail();
        glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo_.id());
        msaa_color_ = attach_renderbuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8, samples_, w, h);
        msaa_depth_ = attach_renderbuffer(GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT24, samples_, w, h);
        if (!msaa_color_ || !msaa_depth_ || !framebuffer_complete("multisampled scene buffer", w, h)) return fail();
    } else {
        // Left over from an earlier sample count, these would hold memory that nothing draws into.
        msaa_fbo_.reset();
        msaa_color_.reset();
        msaa_depth_.reset();
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The sizes are stored only after this check, so the early return at the top is taken only for
    // a buffer whose every step passed.
    if (!gl_check("making the scene buffer")) return fail();
    scene_width_ = w;
    scene_height_ = h;
    return true;
}

bool FrameTargets::ensure_frame(int w, int h) {
    if (w == width_ && h == height_ && frame_fbo_) return true;
    // The new texture has no picture in it yet, so present and read_frame must refuse until a
    // frame has been drawn.
    has_frame_ = false;
    width_ = height_ = 0;
    frame_fbo_ = GlFramebuffer::create();
    frame_color_ = make_color_texture(w, h);
    if (!frame_fbo_ || !frame_color_) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, frame_fbo_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame_color_.id(), 0);
    const bool complete = framebuffer_complete("offscreen frame", w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || !gl_check("making the offscreen frame")) {
        frame_fbo_.reset();
        return false;
    }
    width_ = w;
    height_ = h;
    return true;
}

GLuint FrameTargets::scene_draw_framebuffer() const {
    // The colour pass draws here; with samples on, the result reaches the scene textures only
    // through resolve_scene.
    return samples_ > 0 ? msaa_fbo_.id() : scene_fbo_.id();
}

void FrameTargets::resolve_scene() const {
    // Without multisampling the scene was drawn straight into its textures and there is nothing to
    // copy.
    if (samples_ == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo_.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene_fbo_.id());
    // Depth is copied only when asked for, which spares the work when no later pass reads it.
    const GLbitfield what = GL_COLOR_BUFFER_BIT | (resolve_depth_ ? GL_DEPTH_BUFFER_BIT : 0);
    // GL accepts a depth blit only with GL_NEAREST. The read and draw bindings stay on these two
    // framebuffers, so the next pass must bind its own.
    glBlitFramebuffer(0, 0, scene_width_, scene_height_, 0, 0, scene_width_, scene_height_, what, GL_NEAREST);
}

bool FrameTargets::present(int drawable_width, int drawable_height) const {
    if (!has_frame_ || drawable_width <= 0 || drawable_height <= 0) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_fbo_.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Equal sizes copy pixel for pixel. Otherwise the whole frame is stretched over the whole
    // drawable: 1000 x 500 shown at 1500 x 1500 grows 1.5 times across and 3 times down.
    const bool same = drawable_width == width_ && drawable_height == height_;
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, drawable_width, drawable_height, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return gl_check("presenting the frame");
}

Image FrameTargets::read_frame() const {
    if (!has_frame_) {
        log_error("[Render] no frame to read back yet");
        return {};
    }
    // Four bytes per pixel, so 100 x 50 takes 20000; the cast comes first so that the product is
    // computed in size_t and not in int.
    std::vector<uint8_t> raw(static_cast<size_t>(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_fbo_.id());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Pack settings are context-wide state. A row length left by other code could spread the rows
    // out and make glReadPixels write past the end of `raw`.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (!gl_check("glReadPixels")) return {};
    Image image(width_, height_);
    const size_t row = static_cast<size_t>(width_) * 4;
    // GL's first row is the bottom one and the image's is the top, so rows are copied in reverse:
    // at height 3, image row 0 comes from raw row 2.
    for (int y = 0; y < height_; ++y) {
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    raw.data() + static_cast<size_t>(height_ - 1 - y) * row, row);
    }
    // Alpha is every fourth byte, at 3, 7, 11 and so on; whatever blending left there is replaced
    // so that the image is opaque.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

}  // namespace verdantia::engine
