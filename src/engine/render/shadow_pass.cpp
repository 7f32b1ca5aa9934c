#include "engine/render/shadow_pass.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/frame_uniforms.hpp"
#include "engine/render/gl_check.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/shader_program.hpp"

namespace verdantia::engine {
namespace {

// How far toward the light, beyond the view's shadow sphere, casters are still caught (world units).
constexpr float SHADOW_CASTER_MARGIN = 40.0f;
// The shadows are cast along the light's direction in steps: a light that has turned by less than
// this since the maps were last cast along it keeps that direction (radians; 0.11 degrees: the
// shadow of a point one unit above the ground shifts by 0.002 units, under the soft filter's width).
// A slowly drifting sun then redraws its maps every few frames instead of every frame.
constexpr float SHADOW_DIRECTION_STEP = 0.002f;

// Depth comparison sampling of the bound 2D array texture: a lookup returns the lit fraction.
void set_compare_sampling() {
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}

}  // namespace

bool ShadowPass::init() {
    placeholder_ = GlTexture::create();
    if (!placeholder_) return false;
    const float far_depth = 1.0f;
    glBindTexture(GL_TEXTURE_2D_ARRAY, placeholder_.id());
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT32F, 1, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &far_depth);
    set_compare_sampling();
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return gl_check("making the stand-in shadow map");
}

bool ShadowPass::ensure_map(int layers) {
    const int size = std::clamp(map_size_, 16, 16384);
    if (fbo_ && size_ == size && layers_ == layers) return true;
    texture_ = GlTexture::create();
    fbo_ = GlFramebuffer::create();
    size_ = 0;
    layers_ = 0;
    for (LayerKey& key : layer_keys_) key.valid = false;  // a new texture holds nothing yet
    if (!texture_ || !fbo_) return false;
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture_.id());
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, size, size, layers, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    set_compare_sampling();
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.id());
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, texture_.id(), 0, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE || !gl_check("making the shadow map")) {
        log_error("[Render] shadow map {} x {} incomplete: 0x{:04x}", size, size, static_cast<unsigned>(status));
        fbo_.reset();
        return false;
    }
    size_ = size;
    layers_ = layers;
    return true;
}

void ShadowPass::render(const Scene& scene, const Camera& camera, const DrawList& draws, FrameUniforms& f) {
    frustum_ = ShadowFrustum{};
    cascades_ = ShadowCascades{};
    f.shadow_light = -1;
    f.shadow_cascades = 0;
    // The first shadowed light among those drawn, which is the light at the same index of the frame's.
    int index = 0;
    for (const auto& light : scene.lights()) {
        if (!light->visible) continue;
        if (index == static_cast<int>(Scene::MAX_DIRECTIONAL_LIGHTS)) return;
        if (light->shadow_enabled && light->energy > 0.0f) {
            if (!draws.any_caster()) return;
            cast(*light, camera, draws, f);
            if (frustum_.valid) f.shadow_light = index;
            return;
        }
        ++index;
    }
}

void ShadowPass::collect_casters(const DrawList& draws, const ShadowFrustum& box, const glm::mat4& view,
                                 float near_depth, float far_depth) {
    casters_.clear();
    caster_keys_.clear();
    // A cascade whose slice of the view holds nothing that is drawn stays empty; in the others only
    // casters whose bounds reach into the cascade's box are drawn. Neither moves the box.
    bool receivers = false;
    draws.for_each([&](const DrawItem& item) {
        const float d = -(view * glm::vec4(item.sphere_center, 1.0f)).z;
        if (d + item.sphere_radius >= near_depth && d - item.sphere_radius <= far_depth) receivers = true;
    });
    if (!receivers) {
        ++stats_.shadow_cascades_skipped;
        return;
    }
    const float half_width = 0.5f * box.texel_world_size * static_cast<float>(size_);
    draws.for_each([&](const DrawItem& item) {
        if (!item.cast_shadow) return;
        const glm::vec3 p = glm::vec3(box.view_projection * glm::vec4(item.sphere_center, 1.0f));
        const float rx = item.sphere_radius / half_width;
        const float rz = item.sphere_radius / (0.5f * box.depth_range);
        if (!(std::abs(p.x) <= 1.0f + rx && std::abs(p.y) <= 1.0f + rx && std::abs(p.z) <= 1.0f + rz)) return;
        casters_.push_back(&item);
        caster_keys_.push_back(CasterKey{item.mesh_id, item.mesh_version, item.instances_id, item.instances_version,
                                         item.count, item.instances, item.model});
    });
}

void ShadowPass::cast(const DirectionalLight& light, const Camera& camera, const DrawList& draws, FrameUniforms& f) {
    const int count = std::clamp(light.shadow_cascades, 1, MAX_SHADOW_CASCADES);
    if (!ensure_map(count)) return;
    const glm::vec3 direction = glm::normalize(light.direction());
    if (!(glm::dot(direction, direction_) >= std::cos(SHADOW_DIRECTION_STEP))) direction_ = direction;
    cascades_ = fit_shadow_cascades(camera, direction_, light.shadow_max_distance, count, size_, SHADOW_CASTER_MARGIN);
    if (!cascades_.valid()) return;
    frustum_ = cascades_.cascade[0];

    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.id());
    glViewport(0, 0, size_, size_);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Both faces cast: closed meshes then shadow themselves from their far side, which keeps light
    // from leaking at contact edges whatever their winding.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    ShaderProgram& program = depth_program_;
    glUseProgram(program.id());
    const glm::mat4 to_texture =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    for (int c = 0; c < cascades_.count; ++c) {
        const ShadowFrustum& box = cascades_.cascade[c];
        f.shadow_matrix[c] = to_texture * box.view_projection;
        f.shadow_bias[c] = std::max(light.shadow_bias, 0.0f) / box.depth_range;
        f.shadow_normal_offset[c] = std::max(light.shadow_normal_bias, 0.0f) * box.texel_world_size;
        f.shadow_split[c] = cascades_.split[c + 1];
        collect_casters(draws, box, camera.view, cascades_.split[c], cascades_.split[c + 1]);

        // The same box over the same casters gives the same depths: the layer drawn last frame stands.
        LayerKey& held = layer_keys_[c];
        if (held.valid && held.view_projection == box.view_projection && held.casters == caster_keys_) {
            ++stats_.shadow_cascades_reused;
            continue;
        }
        held.valid = false;
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, texture_.id(), 0, c);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!casters_.empty()) {
            glUniformMatrix4fv(program.location("u_light_view_projection"), 1, GL_FALSE,
                               glm::value_ptr(box.view_projection));
            for (const DrawItem* item : casters_) {
                glUniformMatrix4fv(program.location("u_model"), 1, GL_FALSE, glm::value_ptr(item->model));
                item->draw_geometry();
                ++stats_.shadow_draw_calls;
            }
        }
        held.view_projection = box.view_projection;
        held.casters.assign(caster_keys_.begin(), caster_keys_.end());
        held.valid = true;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    f.shadow_cascades = cascades_.count;
    f.shadow_start = cascades_.from_near_plane ? 0.0f : cascades_.split[0];
    f.shadow_radius = std::max(light.shadow_blur, 0.0f);
    f.shadow_texel = 1.0f / static_cast<float>(size_);
}

void ShadowPass::bind(const FrameUniforms& f) const {
    glActiveTexture(GL_TEXTURE0 + SHADOW_UNIT);
    glBindTexture(GL_TEXTURE_2D_ARRAY, f.shadow_light >= 0 ? texture_.id() : placeholder_.id());
}

}  // namespace verdantia::engine
