/*
 * Stores shader parameters by name as variants. The typed getters go through `parameter` and
 * return the fallback, or null for a texture, when the name is absent or holds an unsuited type,
 * so a mismatch passes silently.
 */
#include "engine/render/material.hpp"

#include "engine/render/texture.hpp"

namespace verdantia::engine {

Material::Material(std::string shader) {
    // Only the part after the last slash is kept: "a/b/rock" becomes "rock", and a name without a
    // slash stays whole.
    const size_t slash = shader.find_last_of('/');
    shader_ = slash == std::string::npos ? std::move(shader) : shader.substr(slash + 1);
}

void Material::set_parameter(const std::string& name, MaterialValue value) {
    parameters_[name] = std::move(value);
}

bool Material::clear_parameter(const std::string& name) {
    return parameters_.erase(name) > 0;
}

const MaterialValue* Material::parameter(const std::string& name) const {
    auto it = parameters_.find(name);
    // Points into the stored entry, so clearing that parameter invalidates it.
    return it == parameters_.end() ? nullptr : &it->second;
}

float Material::get_float(const std::string& name, float fallback) const {
    const MaterialValue* v = parameter(name);
    if (!v) return fallback;
    if (const float* f = std::get_if<float>(v)) return *f;
    // An int is accepted as a float; a bool is not.
    if (const int* i = std::get_if<int>(v)) return static_cast<float>(*i);
    return fallback;
}

bool Material::get_bool(const std::string& name, bool fallback) const {
    const MaterialValue* v = parameter(name);
    if (!v) return fallback;
    if (const bool* b = std::get_if<bool>(v)) return *b;
    return fallback;
}

glm::vec4 Material::get_vec4(const std::string& name, glm::vec4 fallback) const {
    const MaterialValue* v = parameter(name);
    if (!v) return fallback;
    if (const glm::vec4* c = std::get_if<glm::vec4>(v)) return *c;
    // A three-component value gets alpha 1.
    if (const glm::vec3* c3 = std::get_if<glm::vec3>(v)) return glm::vec4(*c3, 1.0f);
    return fallback;
}

std::shared_ptr<Texture> Material::get_texture(const std::string& name) const {
    const MaterialValue* v = parameter(name);
    if (!v) return nullptr;
    if (const auto* t = std::get_if<std::shared_ptr<Texture>>(v)) return *t;
    return nullptr;
}

}  // namespace verdantia::engine
