#pragma once
// What a material sets before a draw: its parameters as the program's material uniforms (textures on
// the units from FIRST_MATERIAL_UNIT on), and its blending, culling and depth state.

#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace verdantia::engine {

class GpuCache;
class ShaderProgram;

/// Main-thread object of the renderer, with its GL context current.
class MaterialBinder {
public:
    /// Textures are uploaded and bound through `cache`, which must outlive the binder.
    explicit MaterialBinder(GpuCache& cache) : cache_(cache) {}

    /// Sends every material uniform of `program` (in use): the material's value converted to the
    /// uniform's type, or the shader's declared default when the material has none (or a texture for
    /// a number). Samplers get the material's texture or the transparent black placeholder; beyond
    /// LAST_MATERIAL_UNIT they are left unbound (logged once). Leaves unit 0 active.
    void apply(ShaderProgram& program, const Material& material);

    /// Blending, culling, front face for `winding`, depth test and depth writes of `material`.
    /// Blended surfaces never write depth.
    static void apply_state(const Material& material, Winding winding);
    /// The blend equation of `mode` (Opaque: blending off).
    static void apply_blend(BlendMode mode);

private:
    GpuCache& cache_;
    bool warned_units_ = false;
};

}  // namespace verdantia::engine
