#pragma once
// Move-only owners of OpenGL objects. Each owns one name and deletes it on destruction; a default
// constructed or moved-from owner holds 0 and deletes nothing. Creating and destroying need the
// context that the object belongs to to be current.

#include <epoxy/gl.h>

#include <utility>

namespace verdantia::engine {

enum class GlKind { Buffer, VertexArray, Texture, Framebuffer, Renderbuffer, Program, Shader };

template <GlKind K>
class GlObject {
public:
    GlObject() = default;
    /// Takes ownership of an existing name (0 allowed).
    explicit GlObject(GLuint id) : id_(id) {}
    ~GlObject() { reset(); }
    GlObject(GlObject&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
    GlObject& operator=(GlObject&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;

    /// A new object of this kind; holds 0 (and the error is logged) when the driver refuses.
    /// Shaders are made with `create_shader`, which needs the stage.
    static GlObject create();

    [[nodiscard]] GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    /// Deletes the object now; the owner then holds 0.
    void reset();

private:
    GLuint id_ = 0;
};

using GlBuffer = GlObject<GlKind::Buffer>;
using GlVertexArray = GlObject<GlKind::VertexArray>;
using GlTexture = GlObject<GlKind::Texture>;
using GlFramebuffer = GlObject<GlKind::Framebuffer>;
using GlRenderbuffer = GlObject<GlKind::Renderbuffer>;
using GlProgram = GlObject<GlKind::Program>;
using GlShader = GlObject<GlKind::Shader>;

/// A shader object of `stage` (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER); holds 0 on failure (logged).
GlShader create_shader(GLenum stage);

}  // namespace verdantia::engine
