/*
 * Turns a material into OpenGL state just before a draw. The renderer's draw code first puts the
 * program in use, then apply walks that program's uniforms, not the material's parameters, so a
 * parameter the shader lacks is never looked up and a uniform the material lacks still gets a
 * value. apply_state and apply_blend set the fixed-function side and need no binder, which lets
 * the full-screen passes use apply_blend alone. Nothing is remembered between draws except the
 * flag that limits the log to one message.
 */
#include "engine/render/material_binder.hpp"

#include <cmath>
#include <variant>

#include "engine/core/log.hpp"
#include "engine/render/frame_uniforms.hpp"
#include "engine/render/gpu_cache.hpp"
#include "engine/render/shader_program.hpp"

namespace verdantia::engine {
namespace {

bool is_sampler(GLenum type) {
    return type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_SHADOW || type == GL_SAMPLER_2D_ARRAY_SHADOW;
}

// A number parameter as four floats (unused components 0, w 1); false for a texture.
bool as_floats(const MaterialValue& value, float v[4]) {
    // Components the value does not supply keep what the caller put in v, so apply must fill it
    // with 0, 0, 0, 1 first. A float 0.5 sent to a vec3 uniform therefore arrives as (0.5, 0, 0),
    // not spread over all three components.
    if (const float* f = std::get_if<float>(&value)) {
        v[0] = *f;
    } else if (const int* i = std::get_if<int>(&value)) {
        v[0] = static_cast<float>(*i);
    } else if (const bool* b = std::get_if<bool>(&value)) {
        v[0] = *b ? 1.0f : 0.0f;
    } else if (const auto* v2 = std::get_if<glm::vec2>(&value)) {
        v[0] = v2->x, v[1] = v2->y;
    } else if (const auto* v3 = std::get_if<glm::vec3>(&value)) {
        v[0] = v3->x, v[1] = v3->y, v[2] = v3->z;
    } else if (const auto* v4 = std::get_if<glm::vec4>(&value)) {
        v[0] = v4->x, v[1] = v4->y, v[2] = v4->z, v[3] = v4->w;
    } else {
        return false;
    }
    return true;
}

}  // namespace

void MaterialBinder::apply(ShaderProgram& p, const Material& m) {
    int unit = FIRST_MATERIAL_UNIT;
    // Every uniform is written on each call because a program keeps its uniform values between
    // draws; skipping an unset one would let the previous material's value show through.
    for (const MaterialUniform& u : p.material_uniforms()) {
        const MaterialValue* value = m.parameter(u.name);
        if (is_sampler(u.type)) {
            if (unit > LAST_MATERIAL_UNIT) {
                if (!warned_units_) log_error("[Render] shader \"{}\" uses more textures than units", p.label());
                warned_units_ = true;
                // Only this sampler is skipped; number uniforms later in the list must still be
                // sent.
                continue;
            }
            glActiveTexture(GL_TEXTURE0 + unit);
            // A null pointer is passed both when the parameter is missing and when it holds a
            // number, so either case ends at the placeholder.
            cache_.bind_texture(value ? std::get_if<std::shared_ptr<Texture>>(value) : nullptr);
            glUniform1i(u.location, unit);
            ++unit;
            continue;
        }
        float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const bool have = value && as_floats(*value, v);  // a texture given for a number: the default applies
        const float* fv = have ? v : u.default_f.data();
        switch (u.type) {
            case GL_FLOAT:
                glUniform1fv(u.location, 1, fv);
                break;
            case GL_FLOAT_VEC2:
                glUniform2fv(u.location, 1, fv);
                break;
            case GL_FLOAT_VEC3:
                glUniform3fv(u.location, 1, fv);
                break;
            case GL_FLOAT_VEC4:
                glUniform4fv(u.location, 1, fv);
                break;
            // Integers travel through the float array and are rounded, so 2.6 becomes 3, while for
            // a bool uniform anything but zero is true, so 0.4 gives 1. Defaults skip this path
            // and come from the integer array.
            case GL_INT:
            case GL_BOOL:
                if (have) {
                    glUniform1i(u.location,
                                u.type == GL_BOOL ? (v[0] != 0.0f ? 1 : 0) : static_cast<GLint>(std::lround(v[0])));
                } else {
                    glUniform1iv(u.location, 1, u.default_i.data());
                }
                break;
            // No parameter kind holds a matrix, so the declared default is sent whatever the
            // material says.
            case GL_FLOAT_MAT4:
                glUniformMatrix4fv(u.location, 1, GL_FALSE, u.default_f.data());
                break;
            default:
                break;
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

void MaterialBinder::apply_blend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Opaque:
            glDisable(GL_BLEND);
            break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            // Alpha has its own factors so that coverage adds up: 0.25 drawn over 0.5 gives 0.25 +
            // 0.5 * 0.75 = 0.625, where the colour factors would give 0.4375.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            // The zero and one factors leave the target's alpha as it was; only colour is added.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Premultiplied:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
    }
}

// Sets each of these states in both directions, so the result does not depend on what the previous
// draw left behind.
void MaterialBinder::apply_state(const Material& m, Winding winding) {
    apply_blend(m.blend);
    if (m.cull == CullMode::Disabled) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(m.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    glFrontFace(winding == Winding::CounterClockwise ? GL_CCW : GL_CW);
    // With the test disabled OpenGL writes no depth either, whatever the mask below allows.
    if (m.depth_test) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Blended surfaces never write depth: what lies behind them must still blend in.
    glDepthMask(m.depth_write && m.blend == BlendMode::Opaque ? GL_TRUE : GL_FALSE);
}

}  // namespace verdantia::engine
