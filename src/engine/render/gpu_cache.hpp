#pragma once
// The GPU copies of the scene's objects: vertex arrays of meshes, instance buffers, textures and line
// segments, each keyed by its object's id and uploaded again only when the object's version moved.
// A copy whose object is gone is dropped by `collect_garbage`. Beside them the few objects every
// pass shares: a transparent black placeholder for unset textures and an empty vertex array for
// full-screen triangles.
//
// Main-thread object of the renderer; needs the renderer's GL context current for every call and
// for its destruction.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/gl_object.hpp"

namespace verdantia::engine {

class InstancedMesh;
class LineMesh;
class Mesh;
class Texture;
struct RenderStats;

// Vertex attribute locations, fixed in every mesh shader (layout(location = N)).
inline constexpr GLuint ATTR_POSITION = 0;
inline constexpr GLuint ATTR_NORMAL = 1;
inline constexpr GLuint ATTR_COLOR = 2;
inline constexpr GLuint ATTR_UV = 3;
inline constexpr GLuint ATTR_INSTANCE_ROW0 = 4;  // rows 0..2 at 4, 5, 6
inline constexpr GLuint ATTR_INSTANCE_COLOR = 7;

struct MeshGpu {
    std::weak_ptr<Mesh> owner;
    uint64_t version = 0;
    uint64_t layout = 0;  // grows at every upload; instanced VAOs rebuild when it moves
    GlVertexArray vao;
    GlBuffer positions, normals, colors, uvs, indices;
    bool has_normals = false, has_colors = false, has_uvs = false, indexed = false;
    GLsizei count = 0;  // indices when indexed, vertices otherwise
};

struct InstanceGpu {
    std::weak_ptr<InstancedMesh> owner;
    uint64_t version = 0;
    GlBuffer buffer;
    GlVertexArray vao;
    uint64_t mesh_id = 0;
    uint64_t mesh_layout = 0;
    int count = 0;
    // Where the instances' origins lie (node-local) and their largest scale, from the last upload.
    glm::vec3 origin_min{0.0f}, origin_max{0.0f};
    float max_scale = 0.0f;
};

struct TextureGpu {
    std::weak_ptr<Texture> owner;
    uint64_t version = 0;
    GlTexture texture;
    int width = 0;
    int height = 0;
    bool mipmaps_current = false;
};

struct LineGpu {
    std::weak_ptr<LineMesh> owner;
    uint64_t version = 0;
    GlVertexArray vao;
    GlBuffer buffer;
    GLsizei count = 0;
};

class GpuCache {
public:
    /// Uploads are counted in `stats`, which must outlive the cache.
    explicit GpuCache(RenderStats& stats) : stats_(stats) {}

    /// Makes the placeholder texture and the empty vertex array. False (logged) on a GL failure.
    bool init();

    /// The mesh's copy, uploaded if its version moved. Null (logged) when GL refuses.
    MeshGpu* sync_mesh(const std::shared_ptr<Mesh>& mesh);
    /// The instances' copy, uploaded if their version moved, with a vertex array reading `mesh_gpu`
    /// (the copy of `node->mesh`) per vertex and the instance buffer per instance. Null on failure.
    InstanceGpu* sync_instances(const std::shared_ptr<InstancedMesh>& node, MeshGpu& mesh_gpu);
    /// The texture's copy, uploaded if its version moved, left bound on the active unit with the
    /// texture's filter and wrap. Null, nothing bound, for a null or empty texture or on failure.
    TextureGpu* sync_texture(const std::shared_ptr<Texture>& texture);
    /// Binds `texture` (null allowed) on the active unit as `sync_texture` does, or the placeholder
    /// (1 x 1 transparent black) when there is none to bind.
    void bind_texture(const std::shared_ptr<Texture>* texture);
    /// The segments' copy, uploaded if their version moved. Null on failure.
    LineGpu* sync_lines(const std::shared_ptr<LineMesh>& lines);
    /// Drops the copies whose objects are gone.
    void collect_garbage();

    /// The values a vertex shader reads for an array the mesh lacks: normal (0, 1, 0), colour and
    /// instance colour white, UV (0, 0), the identity instance transform. GL keeps them outside any
    /// vertex array, for the current context.
    static void set_missing_attribute_values();
    /// Draws one triangle over the whole viewport from gl_VertexID, with the bound program.
    void draw_full_screen_triangle() const;

private:
    RenderStats& stats_;
    GlTexture placeholder_;
    GlVertexArray empty_vao_;
    std::unordered_map<uint64_t, MeshGpu> meshes_;
    std::unordered_map<uint64_t, InstanceGpu> instances_;
    std::unordered_map<uint64_t, TextureGpu> textures_;
    std::unordered_map<uint64_t, LineGpu> lines_;
    std::vector<float> line_scratch_;  // interleaved segment vertices of one upload; keeps its capacity
};

}  // namespace verdantia::engine
