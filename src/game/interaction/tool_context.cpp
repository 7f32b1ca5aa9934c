/*
 * Converts points between world and rock-local space by branching on the alternative the
 * MeshTarget holds; each branch in one function undoes its counterpart in the other.
 */
#include "game/interaction/tool_context.hpp"

namespace verdantia::game {

glm::vec3 to_target_local(const MeshTarget& target, const glm::vec3& world) {
    // A null placement acts as identity, so the point passes through as with monostate.
    if (const auto* placement = std::get_if<std::shared_ptr<const engine::Placement>>(&target))
        return *placement ? (*placement)->to_local(world) : world;
    if (const auto* offset = std::get_if<glm::vec3>(&target)) return world - *offset;
    return world;
}

glm::vec3 to_target_world(const MeshTarget& target, const glm::vec3& local) {
    if (const auto* placement = std::get_if<std::shared_ptr<const engine::Placement>>(&target))
        return *placement ? (*placement)->to_world(local) : local;
    if (const auto* offset = std::get_if<glm::vec3>(&target)) return local + *offset;
    return local;
}

}  // namespace verdantia::game
