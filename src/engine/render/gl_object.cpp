/*
 * Creates and deletes GL names for the move-only owners, choosing the GL call from the object kind
 * at run time. Creation goes through an error check and yields an empty owner on failure, so
 * callers test the owner rather than catch anything. Shaders take their own path because GL needs
 * their stage at creation.
 */
#include "engine/render/gl_object.hpp"

#include "engine/core/log.hpp"
#include "engine/render/gl_check.hpp"

namespace verdantia::engine {
namespace {

GLuint gen_name(GlKind kind) {
    GLuint id = 0;
    switch (kind) {
        case GlKind::Buffer:
            glGenBuffers(1, &id);
            break;
        case GlKind::VertexArray:
            glGenVertexArrays(1, &id);
            break;
        case GlKind::Texture:
            glGenTextures(1, &id);
            break;
        case GlKind::Framebuffer:
            glGenFramebuffers(1, &id);
            break;
        case GlKind::Renderbuffer:
            glGenRenderbuffers(1, &id);
            break;
        case GlKind::Program:
            id = glCreateProgram();
            break;
        case GlKind::Shader:
            break;  // needs a stage: create_shader
    }
    return id;
}

void delete_name(GlKind kind, GLuint id) {
    switch (kind) {
        case GlKind::Buffer:
            glDeleteBuffers(1, &id);
            break;
        case GlKind::VertexArray:
            glDeleteVertexArrays(1, &id);
            break;
        case GlKind::Texture:
            glDeleteTextures(1, &id);
            break;
        case GlKind::Framebuffer:
            glDeleteFramebuffers(1, &id);
            break;
        case GlKind::Renderbuffer:
            glDeleteRenderbuffers(1, &id);
            break;
        case GlKind::Program:
            glDeleteProgram(id);
            break;
        case GlKind::Shader:
            glDeleteShader(id);
            break;
    }
}

// Names the creating call for log messages, not the kind itself.
const char* kind_name(GlKind kind) {
    switch (kind) {
        case GlKind::Buffer:
            return "glGenBuffers";
        case GlKind::VertexArray:
            return "glGenVertexArrays";
        case GlKind::Texture:
            return "glGenTextures";
        case GlKind::Framebuffer:
            return "glGenFramebuffers";
        case GlKind::Renderbuffer:
            return "glGenRenderbuffers";
        case GlKind::Program:
            return "glCreateProgram";
        case GlKind::Shader:
            return "glCreateShader";
    }
    return "glGen";
}

}  // namespace

// Success needs both a clean error check and a nonzero name. For the Shader kind gen_name gives 0,
// so this always ends in the empty owner.
template <GlKind K>
GlObject<K> GlObject<K>::create() {
    const GLuint id = gen_name(K);
    if (!gl_check(kind_name(K)) || id == 0) {
        // A name handed out alongside an error has no owner yet and would leak unless deleted
        // here.
        if (id) delete_name(K, id);
        log_error("[Render] {} returned no object", kind_name(K));
        return GlObject<K>();
    }
    return GlObject<K>(id);
}

// Zeroing the name makes a second reset, or the destructor after a reset, do nothing.
template <GlKind K>
void GlObject<K>::reset() {
    if (id_) delete_name(K, id_);
    id_ = 0;
}

// The template members are defined in this source file, so other files can link only against the
// kinds instantiated here. A new GlKind needs its line too.
template class GlObject<GlKind::Buffer>;
template class GlObject<GlKind::VertexArray>;
template class GlObject<GlKind::Texture>;
template class GlObject<GlKind::Framebuffer>;
template class GlObject<GlKind::Renderbuffer>;
template class GlObject<GlKind::Program>;
template class GlObject<GlKind::Shader>;

GlShader create_shader(GLenum stage) {
    const GLuint id = glCreateShader(stage);
    if (!gl_check("glCreateShader") || id == 0) {
        log_error("[Render] glCreateShader(0x{:04x}) returned no object", static_cast<unsigned>(stage));
        return GlShader();
    }
    return GlShader(id);
}

}  // namespace verdantia::engine
