#pragma once
// A scene node that draws one mesh once.

#include <glm/mat4x4.hpp>
#include <memory>
#include <string>

#include "engine/render/placement.hpp"

namespace verdantia::engine {

class Material;
class Mesh;

/// Plain main-thread data; share it by shared_ptr. The renderer reads every field each frame, so
/// changes need no version: only the mesh's own arrays are uploaded.
struct MeshInstance {
    std::string name;
    std::shared_ptr<Mesh> mesh;                   // nothing is drawn without one
    std::shared_ptr<Material> material_override;  // replaces the mesh's own material when set
    glm::mat4 transform{1.0f};                    // mesh space to the placement's space
    std::shared_ptr<Placement> placement;         // shared by a group of nodes; null: `transform` is world
    bool visible = true;
    bool cast_shadow = true;

    [[nodiscard]] glm::mat4 world_transform() const { return engine::world_transform(placement, transform); }
};

}  // namespace verdantia::engine
