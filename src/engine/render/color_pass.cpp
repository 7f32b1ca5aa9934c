/*
 * Turns a gathered draw list into pixels of the scene framebuffer. The order matters: the opaque
 * items fill the depth buffer, the sky then covers only what they left open, and blended items and
 * lines mix with the colours beneath them. The helpers change GL state without restoring all of
 * it, so a frame starts by setting the depth mask and depth function it relies on. The program
 * last bound is remembered to avoid repeated uniform uploads.
 */
#include "engine/render/color_pass.hpp"

#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "engine/render/draw_list.hpp"
#include "engine/render/frame_targets.hpp"
#include "engine/render/frame_uniforms.hpp"
#include "engine/render/gpu_cache.hpp"
#include "engine/render/material_binder.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/shader_program.hpp"
#include "engine/render/shadow_pass.hpp"

namespace verdantia::engine {

void ColorPass::render(const Scene& scene, DrawList& draws, const ShadowPass& shadows, const FrameUniforms& f,
                       uint64_t frame_stamp, const FrameTargets& targets) {
    glBindFramebuffer(GL_FRAMEBUFFER, targets.scene_draw_framebuffer());
    glViewport(0, 0, targets.scene_size().x, targets.scene_size().y);
    const Environment& env = environment_of(scene);
    // Without a colour background this is the default grey (0.3, 0.3, 0.3), which stays visible
    // where no sky is drawn.
    const glm::vec3 clear =
        env.background == BackgroundMode::Color ? env.background_color : Environment{}.background_color;
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    // glClear leaves depth untouched while depth writes are off, and draw_lines may have ended the
    // last frame that way.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shadows.bind(f);
    glDepthFunc(GL_LESS);

    draws.sort_for_drawing();
    ShaderProgram* current = nullptr;
    const auto draw_with_program = [&](const DrawItem& item) {
        if (item.program != current) {
            current = item.program;
            glUseProgram(current->id());
            apply_frame_uniforms(*current, f, frame_stamp);
        }
        draw(item);
    };
    for (const DrawItem& item : draws.opaque()) draw_with_program(item);
    if (scene.environment && env.background == BackgroundMode::Sky) {
        draw_sky(f, frame_stamp);
        // draw_sky bound its own program; without this reset, a blended item sharing the last
        // opaque item's program would be drawn with the sky's.
        current = nullptr;
    }
    for (const DrawItem& item : draws.blended()) draw_with_program(item);
    draw_lines(scene, f, frame_stamp);
    targets.resolve_scene();
}

void ColorPass::draw(const DrawItem& item) {
    ShaderProgram& p = *item.program;
    glUniformMatrix4fv(p.location("u_model"), 1, GL_FALSE, glm::value_ptr(item.model));
    // The inverse transpose keeps normals perpendicular to their surface under uneven scale: a
    // model scaled by (2, 1, 1) scales normals by (0.5, 1, 1).
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(item.model)));
    glUniformMatrix3fv(p.location("u_normal_matrix"), 1, GL_FALSE, glm::value_ptr(normal_matrix));
    materials_.apply(p, *item.material);
    MaterialBinder::apply_state(*item.material, item.winding);
    item.draw_geometry();
    // Plain draws have instances 0 and so count only in draw_calls.
    stats_.instances_drawn += static_cast<uint64_t>(item.instances);
    ++stats_.draw_calls;
}

void ColorPass::draw_sky(const FrameUniforms& f, uint64_t frame_stamp) {
    glUseProgram(sky_.id());
    apply_frame_uniforms(sky_, f, frame_stamp);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);  // the sky lies at the far plane, behind everything drawn
    glDepthMask(GL_FALSE);
    cache_.draw_full_screen_triangle();
    glDepthFunc(GL_LESS);
}

void ColorPass::draw_lines(const Scene& scene, const FrameUniforms& f, uint64_t frame_stamp) {
    bool started = false;
    for (const auto& mesh : scene.line_meshes()) {
        if (!mesh->visible || mesh->segment_count() == 0) continue;
        LineGpu* g = cache_.sync_lines(mesh);
        if (!g || g->count == 0) continue;
        // Set up at the first mesh with something to draw, so a scene without lines changes no
        // state here.
        if (!started) {
            glUseProgram(lines_.id());
            apply_frame_uniforms(lines_, f, frame_stamp);
            MaterialBinder::apply_blend(BlendMode::Alpha);
            glDisable(GL_CULL_FACE);
            // With depth writes off, a blended line does not hide lines drawn after it.
            glDepthMask(GL_FALSE);
            started = true;
        }
        if (mesh->depth_test) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        const glm::mat4 model = mesh->world_transform();
        glUniformMatrix4fv(lines_.location("u_model"), 1, GL_FALSE, glm::value_ptr(model));
        glBindVertexArray(g->vao.id());
        glDrawArrays(GL_LINES, 0, g->count);
        ++stats_.draw_calls;
    }
}

}  // namespace verdantia::engine
