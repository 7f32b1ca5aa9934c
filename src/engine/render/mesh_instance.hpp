#pragma once
// A scene node that draws one mesh once.

#include <glm/mat4x4.hpp>
#include <memory>
#include <string>

namespace verdantia::engine {

class Material;
class Mesh;

/// Plain main-thread data; share it by shared_ptr. The renderer reads every field each frame, so
/// changes need no version: only the mesh's own arrays are uploaded.
struct MeshInstance {
    std::string name;
    std::shared_ptr<Mesh> mesh;                   // nothing is drawn without one
    std::shared_ptr<Material> material_override;  // replaces the mesh's own material when set
    glm::mat4 transform{1.0f};                    // mesh space to world (a parent's placement folded in)
    bool visible = true;
    bool cast_shadow = true;
};

}  // namespace verdantia::engine
