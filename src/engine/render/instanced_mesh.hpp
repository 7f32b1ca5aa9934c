#pragma once
// A node that draws one mesh many times, once per instance of a flat float buffer. Each instance is
// 16 floats: the three rows of a 3 x 4 transform whose columns are the axes X, Y, Z and the origin
// O, then an RGBA colour:
//     X.x Y.x Z.x O.x   X.y Y.y Z.y O.y   X.z Y.z Z.z O.z   r g b a
// A mesh vertex v is drawn at O + v.x X + v.y Y + v.z Z in the node's space, then placed by the
// node's `transform` and its placement, if any. The colour reaches the shader as the instance colour.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/placement.hpp"

namespace verdantia::engine {

class Material;
class Mesh;

/// Main-thread object; share it by shared_ptr. Not copyable: its identity keys the GPU copy.
class InstancedMesh {
public:
    static constexpr int FLOATS_PER_INSTANCE = 16;

    InstancedMesh();
    InstancedMesh(const InstancedMesh&) = delete;
    InstancedMesh& operator=(const InstancedMesh&) = delete;

    /// Sets the number of instances. The buffer is resized to count x 16 floats: existing instances
    /// keep their data, new ones are all zero (a zero transform draws nothing). Negative counts
    /// become 0. Bumps the version when the count changes.
    void set_instance_count(int count);
    /// Replaces the whole buffer at the present count. False (logged), data kept, unless `buffer`
    /// holds exactly instance_count() x 16 floats.
    [[nodiscard]] bool set_buffer(std::vector<float> buffer);
    /// Replaces count and buffer together: the count becomes buffer.size() / 16. False (logged),
    /// nothing changed, when the length is not a multiple of 16.
    [[nodiscard]] bool set_instances(std::vector<float> buffer);
    /// Writes one instance in place; false when `index` is out of range.
    bool set_instance(int index, glm::vec3 x_axis, glm::vec3 y_axis, glm::vec3 z_axis, glm::vec3 origin,
                      glm::vec4 color);

    [[nodiscard]] int instance_count() const { return instance_count_; }
    [[nodiscard]] const std::vector<float>& buffer() const { return buffer_; }
    /// Origin O of instance `index` (zero when out of range).
    [[nodiscard]] glm::vec3 instance_origin(int index) const;
    [[nodiscard]] glm::vec4 instance_color(int index) const;

    [[nodiscard]] uint64_t id() const { return id_; }
    /// Grows by one at every change of the count or the buffer.
    [[nodiscard]] uint64_t version() const { return version_; }

    /// Writes one instance in the layout above into `out[0..15]`.
    static void write_instance(float* out, glm::vec3 x_axis, glm::vec3 y_axis, glm::vec3 z_axis, glm::vec3 origin,
                               glm::vec4 color);

    std::string name;
    std::shared_ptr<Mesh> mesh;                   // drawn per instance; nothing is drawn without one
    std::shared_ptr<Material> material_override;  // replaces the mesh's own material when set
    glm::mat4 transform{1.0f};                    // node space to the placement's space
    std::shared_ptr<Placement> placement;         // shared by a group of nodes; null: `transform` is world
    bool visible = true;
    bool cast_shadow = true;

    [[nodiscard]] glm::mat4 world_transform() const { return engine::world_transform(placement, transform); }

private:
    uint64_t id_;
    uint64_t version_ = 1;
    int instance_count_ = 0;
    std::vector<float> buffer_;
};

}  // namespace verdantia::engine
