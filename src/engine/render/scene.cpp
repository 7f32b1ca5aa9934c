/*
 * Keeps one list for each kind of node and sends each `add` and `remove` overload through the same
 * two templates, so one set of rules holds for them all. Identity is the shared pointer's address:
 * two equal meshes in separate objects are two entries.
 */
#include "engine/render/scene.hpp"

#include <algorithm>

namespace verdantia::engine {
namespace {

// A repeated add leaves the node at its first position, so its drawing order does not change.
template <typename T>
std::shared_ptr<T> add_unique(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> node) {
    if (!node) return nullptr;
    if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
    return node;
}

// Erasing shifts later nodes down and keeps their order. `node` may refer into the list itself, so
// it must not be read after the erase.
template <typename T>
bool remove_from(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& node) {
    auto it = std::find(list.begin(), list.end(), node);
    if (it == list.end() || !node) return false;
    list.erase(it);
    return true;
}

}  // namespace

std::shared_ptr<MeshInstance> Scene::add(std::shared_ptr<MeshInstance> node) {
    return add_unique(meshes_, std::move(node));
}
std::shared_ptr<InstancedMesh> Scene::add(std::shared_ptr<InstancedMesh> node) {
    return add_unique(instanced_, std::move(node));
}
std::shared_ptr<LineMesh> Scene::add(std::shared_ptr<LineMesh> node) {
    return add_unique(lines_, std::move(node));
}
std::shared_ptr<DirectionalLight> Scene::add(std::shared_ptr<DirectionalLight> light) {
    return add_unique(lights_, std::move(light));
}

bool Scene::remove(const std::shared_ptr<MeshInstance>& node) {
    return remove_from(meshes_, node);
}
bool Scene::remove(const std::shared_ptr<InstancedMesh>& node) {
    return remove_from(instanced_, node);
}
bool Scene::remove(const std::shared_ptr<LineMesh>& node) {
    return remove_from(lines_, node);
}
bool Scene::remove(const std::shared_ptr<DirectionalLight>& light) {
    return remove_from(lights_, light);
}

// `camera` keeps its value.
void Scene::clear() {
    meshes_.clear();
    instanced_.clear();
    lines_.clear();
    lights_.clear();
    environment.reset();
}

}  // namespace verdantia::engine
