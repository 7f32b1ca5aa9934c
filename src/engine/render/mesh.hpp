#pragma once
// A triangle mesh held on the CPU. The renderer uploads it when its version has changed since the
// last upload; game code and tests read it without any GL context.

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

namespace verdantia::engine {

class Material;

/// Which turning of a triangle's corners faces the viewer. OpenGL's default is counter-clockwise;
/// meshes built the other way round (the waterfall sheet, for one) say so here.
enum class Winding : uint8_t { CounterClockwise, Clockwise };

/// Vertex arrays of one surface. Every per-vertex array other than `positions` is either empty (the
/// shader then sees normal (0, 1, 0), colour (1, 1, 1, 1), UV (0, 0)) or exactly as long as
/// `positions`. With `indices` empty the mesh is non-indexed: every three positions are a triangle.
struct MeshData {
    std::vector<glm::vec3> positions;  // node local space
    std::vector<glm::vec3> normals;    // unit length
    std::vector<glm::vec4> colors;     // RGBA, 0 to 1; shaders read them as they need (the rock: material, crack)
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;  // three per triangle, each < positions.size()
    Winding winding = Winding::CounterClockwise;
};

/// Axis-aligned bounds in the mesh's local space; `valid` is false for an empty mesh.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool valid = false;
    [[nodiscard]] glm::vec3 center() const { return (min + max) * 0.5f; }
};

/// Main-thread object; share it by shared_ptr. Not copyable: its identity keys the GPU copy.
class Mesh {
public:
    Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    /// Replaces the arrays. Returns false (logged) and keeps the previous data when the arrays are
    /// inconsistent: a per-vertex array of another length, an index out of range, or a triangle
    /// count that is not whole.
    [[nodiscard]] bool set_data(MeshData data);
    /// Empties the mesh (draws nothing) and bumps the version.
    void clear();

    [[nodiscard]] const MeshData& data() const { return data_; }
    [[nodiscard]] const Bounds& bounds() const { return bounds_; }
    [[nodiscard]] size_t vertex_count() const { return data_.positions.size(); }
    [[nodiscard]] bool indexed() const { return !data_.indices.empty(); }
    /// Triangles drawn: indices / 3 when indexed, positions / 3 otherwise.
    [[nodiscard]] size_t triangle_count() const;
    [[nodiscard]] bool empty() const { return triangle_count() == 0; }

    [[nodiscard]] uint64_t id() const { return id_; }
    /// Grows by one at every change of the arrays.
    [[nodiscard]] uint64_t version() const { return version_; }

    /// The mesh's own material; a node's material override takes precedence. May be null (then the
    /// renderer draws with a plain "basic" material).
    std::shared_ptr<Material> material;

private:
    uint64_t id_;
    uint64_t version_ = 1;
    MeshData data_;
    Bounds bounds_;
};

}  // namespace verdantia::engine
