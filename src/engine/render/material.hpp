#pragma once
// A material: the name of a shader resource ("rock", "ground", "basic", ...) and named parameters
// that reach the shader as uniforms of the same names. Parameters a shader does not declare are
// kept but ignored; uniforms the material does not set keep the shader's declared default on every
// draw, whichever material drew with that shader before.

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace verdantia::engine {

class Texture;

/// One parameter value. Numbers convert to the uniform's type when drawn (an int to a float uniform,
/// a bool to a bool uniform); a texture parameter binds to a sampler uniform.
using MaterialValue = std::variant<float, int, bool, glm::vec2, glm::vec3, glm::vec4, std::shared_ptr<Texture>>;

enum class BlendMode : uint8_t {
    Opaque,         // no blending; drawn before the sky
    Alpha,          // src_alpha, one_minus_src_alpha; drawn after opaque, far to near
    Additive,       // src_alpha, one
    Premultiplied,  // one, one_minus_src_alpha
};
enum class CullMode : uint8_t { Back, Front, Disabled };

/// Main-thread object; share it by shared_ptr between nodes.
class Material {
public:
    /// `shader` is a resource name: lower-case letters, digits and underscores; a path prefix such
    /// as "Shaders/" is dropped.
    explicit Material(std::string shader);

    [[nodiscard]] const std::string& shader() const { return shader_; }

    void set_parameter(const std::string& name, MaterialValue value);
    /// Removes a parameter; the shader's default applies again. False when it was not set.
    bool clear_parameter(const std::string& name);
    /// The value, or null when not set.
    [[nodiscard]] const MaterialValue* parameter(const std::string& name) const;
    [[nodiscard]] bool has_parameter(const std::string& name) const { return parameter(name) != nullptr; }
    /// Typed reads for game logic and tests; `fallback` when absent or of another kind (an int
    /// reads as a float).
    [[nodiscard]] float get_float(const std::string& name, float fallback = 0.0f) const;
    [[nodiscard]] bool get_bool(const std::string& name, bool fallback = false) const;
    [[nodiscard]] glm::vec4 get_vec4(const std::string& name, glm::vec4 fallback = glm::vec4(0.0f)) const;
    [[nodiscard]] std::shared_ptr<Texture> get_texture(const std::string& name) const;
    [[nodiscard]] const std::map<std::string, MaterialValue>& parameters() const { return parameters_; }

    BlendMode blend = BlendMode::Opaque;
    CullMode cull = CullMode::Back;
    bool depth_test = true;
    bool depth_write = true;

private:
    std::string shader_;
    std::map<std::string, MaterialValue> parameters_;
};

}  // namespace verdantia::engine
