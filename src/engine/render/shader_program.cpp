/*
 * Compiles two sources, links them and records what the linked program exposes, so that later
 * lookups read a table instead of asking the driver. `build` is the way to obtain a program: it
 * returns null at the first stage that fails, and the half-made object is released with its
 * pointer. Each active uniform's location goes into the table, and those that qualify as material
 * parameters are also listed with their type and starting value.
 */
#include "engine/render/shader_program.hpp"

#include "engine/core/log.hpp"
#include "engine/render/gl_check.hpp"

namespace verdantia::engine {
namespace {

// The length GL reports includes the terminating zero, which is trimmed along with trailing
// newlines. At least one character is allocated, so an empty log still has a buffer.
std::string shader_log(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

std::string program_log(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

// An empty `GlShader` stands for failure, whether the object could not be made or the source did
// not compile.
GlShader compile(const std::string& label, GLenum stage, const std::string& source) {
    GlShader shader = create_shader(stage);
    if (!shader) return shader;
    const char* text = source.c_str();
    const auto length = static_cast<GLint>(source.size());
    glShaderSource(shader.id(), 1, &text, &length);
    glCompileShader(shader.id());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        log_error("[Render] shader \"{}\" ({}) does not compile:\n{}", label,
                  stage == GL_VERTEX_SHADER ? "vertex" : "fragment", shader_log(shader.id()));
        return GlShader();
    }
    return shader;
}

// Chooses which default array of `MaterialUniform` is filled. Samplers count as integers because
// their value is a texture unit index.
bool is_integer_type(GLenum type) {
    switch (type) {
        case GL_INT:
        case GL_INT_VEC2:
        case GL_INT_VEC3:
        case GL_INT_VEC4:
        case GL_BOOL:
        case GL_BOOL_VEC2:
        case GL_BOOL_VEC3:
        case GL_BOOL_VEC4:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW:
        case GL_SAMPLER_3D:
        case GL_SAMPLER_CUBE:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::unique_ptr<ShaderProgram> ShaderProgram::build(const std::string& label, const std::string& vertex_source,
                                                    const std::string& fragment_source) {
    GlShader vs = compile(label, GL_VERTEX_SHADER, vertex_source);
    // Compiled even when the vertex stage failed, so one run logs the errors of both.
    GlShader fs = compile(label, GL_FRAGMENT_SHADER, fragment_source);
    if (!vs || !fs) return nullptr;

    std::unique_ptr<ShaderProgram> p(new ShaderProgram());
    p->label_ = label;
    p->program_ = GlProgram::create();
    if (!p->program_) return nullptr;
    const GLuint id = p->program_.id();
    glAttachShader(id, vs.id());
    glAttachShader(id, fs.id());
    glLinkProgram(id);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    // The linked program no longer needs its shaders; while attached, a deleted shader would stay
    // alive in GL.
    glDetachShader(id, vs.id());
    glDetachShader(id, fs.id());
    if (ok != GL_TRUE) {
        log_error("[Render] shader \"{}\" does not link:\n{}", label, program_log(id));
        return nullptr;
    }

    GLint count = 0;
    GLint max_name = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &max_name);
    std::string buffer(static_cast<size_t>(std::max(max_name, 1)), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, static_cast<GLuint>(i), max_name, &length, &size, &type, buffer.data());
        std::string name(buffer.data(), static_cast<size_t>(length));
        // GL lists an array once, under its first element. For "u_light_color[0]" of size 4 the
        // table gets "u_light_color[0]" to "u_light_color[3]" and the bare "u_light_color", which
        // shares the first element's location. Arrays never become material parameters, whatever
        // their prefix.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) {
            // Arrays are reached element by element ("u_light_color[2]").
            const std::string base = name.substr(0, name.size() - 3);
            for (GLint e = 0; e < size; ++e) {
                const std::string element = base + "[" + std::to_string(e) + "]";
                p->locations_[element] = glGetUniformLocation(id, element.c_str());
            }
            p->locations_[base] = glGetUniformLocation(id, name.c_str());
            continue;
        }
        const GLint loc = glGetUniformLocation(id, name.c_str());
        p->locations_[name] = loc;
        // A negative location marks a uniform that cannot be set by location, such as a member of
        // a uniform block.
        if (name.rfind("u_", 0) == 0 || name.rfind("gl_", 0) == 0 || loc < 0) continue;
        MaterialUniform u;
        u.name = name;
        u.location = loc;
        u.type = type;
        // These reads must come before anything sets a uniform: right after linking the values are
        // still the shader's declared initialisers, or zero where it has none. The largest float
        // type, a 4 x 4 matrix, fills all 16 places of `default_f`.
        if (is_integer_type(type)) {
            glGetUniformiv(id, loc, u.default_i.data());
        } else {
            glGetUniformfv(id, loc, u.default_f.data());
        }
        p->material_uniforms_.push_back(std::move(u));
    }
    if (!gl_check("reading the uniforms of a shader")) return nullptr;
    return p;
}

// An unknown name gives the same -1 that GL uses, so callers need no separate test.
GLint ShaderProgram::location(std::string_view name) const {
    auto it = locations_.find(name);
    return it == locations_.end() ? -1 : it->second;
}

}  // namespace verdantia::engine
