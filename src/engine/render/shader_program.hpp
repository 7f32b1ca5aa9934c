#pragma once
// A linked GLSL program with its uniforms looked up once. Uniforms named "u_..." are the renderer's
// own (camera, lights, shadow); every other active uniform is a material parameter of that name,
// whose declared default is captured at link time so that each draw can restore it.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/gl_object.hpp"

namespace verdantia::engine {

/// One material parameter uniform (non-array) and the value the shader declares for it.
struct MaterialUniform {
    std::string name;
    GLint location = -1;
    GLenum type = 0;                    // GL_FLOAT, GL_FLOAT_VEC4, GL_BOOL, GL_SAMPLER_2D, ...
    std::array<float, 16> default_f{};  // float, vector and matrix types
    std::array<GLint, 4> default_i{};   // int, bool and their vectors
};

class ShaderProgram {
public:
    /// Compiles and links `vertex_source` and `fragment_source`. Null (with the driver's log and
    /// `label`) when either stage fails to compile or the program fails to link.
    [[nodiscard]] static std::unique_ptr<ShaderProgram> build(const std::string& label,
                                                              const std::string& vertex_source,
                                                              const std::string& fragment_source);

    [[nodiscard]] GLuint id() const { return program_.id(); }
    [[nodiscard]] const std::string& label() const { return label_; }
    /// Location of an active uniform, or -1 (then glUniform* calls are no-ops, as GL defines).
    [[nodiscard]] GLint location(std::string_view name) const;
    [[nodiscard]] const std::vector<MaterialUniform>& material_uniforms() const { return material_uniforms_; }

    /// The renderer's bookkeeping: the frame whose shared uniforms this program holds.
    uint64_t frame_uniforms_stamp = 0;

private:
    ShaderProgram() = default;

    std::string label_;
    GlProgram program_;
    // Looked up by string_view without making a std::string: the renderer asks every frame.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> locations_;
    std::vector<MaterialUniform> material_uniforms_;
};

}  // namespace verdantia::engine
