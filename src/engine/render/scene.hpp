#pragma once
// What the renderer draws: the nodes, the lights, the environment and the camera. Nodes are shared
// objects; the scene keeps them in the order they were added (the drawing order among equals).

#include <memory>
#include <vector>

#include "engine/render/camera.hpp"
#include "engine/render/directional_light.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/instanced_mesh.hpp"
#include "engine/render/line_mesh.hpp"
#include "engine/render/mesh_instance.hpp"

namespace verdantia::engine {

/// Main-thread object. Adding a node twice keeps one entry; null nodes are refused.
class Scene {
public:
    static constexpr size_t MAX_DIRECTIONAL_LIGHTS = 4;

    /// Each returns the node for chaining, or null for a null node.
    std::shared_ptr<MeshInstance> add(std::shared_ptr<MeshInstance> node);
    std::shared_ptr<InstancedMesh> add(std::shared_ptr<InstancedMesh> node);
    std::shared_ptr<LineMesh> add(std::shared_ptr<LineMesh> node);
    /// Lights beyond MAX_DIRECTIONAL_LIGHTS are kept but not drawn.
    std::shared_ptr<DirectionalLight> add(std::shared_ptr<DirectionalLight> light);

    /// False when the node was not in the scene.
    bool remove(const std::shared_ptr<MeshInstance>& node);
    bool remove(const std::shared_ptr<InstancedMesh>& node);
    bool remove(const std::shared_ptr<LineMesh>& node);
    bool remove(const std::shared_ptr<DirectionalLight>& light);
    void clear();

    [[nodiscard]] const std::vector<std::shared_ptr<MeshInstance>>& mesh_instances() const { return meshes_; }
    [[nodiscard]] const std::vector<std::shared_ptr<InstancedMesh>>& instanced_meshes() const { return instanced_; }
    [[nodiscard]] const std::vector<std::shared_ptr<LineMesh>>& line_meshes() const { return lines_; }
    [[nodiscard]] const std::vector<std::shared_ptr<DirectionalLight>>& lights() const { return lights_; }

    /// The environment; null draws a plain grey background with no sky, lit as a default Environment
    /// lights (its ambient light included).
    std::shared_ptr<Environment> environment;
    /// The view the scene is meant to be seen from, set by the game every frame; the app loop hands
    /// it to `Renderer::render`, which draws whichever camera it is given.
    Camera camera;

private:
    std::vector<std::shared_ptr<MeshInstance>> meshes_;
    std::vector<std::shared_ptr<InstancedMesh>> instanced_;
    std::vector<std::shared_ptr<LineMesh>> lines_;
    std::vector<std::shared_ptr<DirectionalLight>> lights_;
};

}  // namespace verdantia::engine
