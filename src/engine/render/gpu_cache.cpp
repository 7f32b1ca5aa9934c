/*
 * Keeps GL copies of meshes, instance buffers, textures and line segments in maps keyed by object
 * id. Each sync call finds or makes the entry, compares its stored version with the object's,
 * uploads on a difference and hands back a pointer into the map. That pointer survives later
 * insertions but not the entry's removal, by a failed sync or by `collect_garbage`. For instanced
 * drawing `sync_mesh` must run first, because `sync_instances` builds its vertex array on the
 * buffers of the mesh copy. A GL failure erases the entry, so the next sync starts from nothing.
 */
#include "engine/render/gpu_cache.hpp"

#include <algorithm>
#include <glm/geometric.hpp>
#include <limits>

#include "engine/image/image.hpp"
#include "engine/render/gl_check.hpp"
#include "engine/render/instanced_mesh.hpp"
#include "engine/render/line_mesh.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/texture.hpp"

namespace verdantia::engine {
namespace {

// Points the bound vertex array's attributes at the mesh's arrays; a missing array's attribute is
// disabled, so the shader reads the constant value instead.
void bind_mesh_attributes(const MeshGpu& g) {
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the moment of the call,
    // so each buffer has to be bound just before its pointer is set.
    glBindBuffer(GL_ARRAY_BUFFER, g.positions.id());
    glEnableVertexAttribArray(ATTR_POSITION);
    glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    auto optional_attribute = [](bool present, const GlBuffer& buffer, GLuint location, GLint size) {
        if (present) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer.id());
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 0, nullptr);
        } else {
            // Needed because a vertex array is reused across uploads: a mesh that had colours and
            // lost them would otherwise go on reading its old colour buffer.
            glDisableVertexAttribArray(location);
        }
    };
    optional_attribute(g.has_normals, g.normals, ATTR_NORMAL, 3);
    optional_attribute(g.has_colors, g.colors, ATTR_COLOR, 4);
    optional_attribute(g.has_uvs, g.uvs, ATTR_UV, 2);
    // The element buffer binding is part of the bound vertex array, so this line stores the
    // indices in it; the GL_ARRAY_BUFFER binding below is not, and clearing it leaves the recorded
    // pointers intact.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexed ? g.indices.id() : 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Replaces the whole of `buffer` with `bytes` bytes (none: an empty store).
void upload(const GlBuffer& buffer, size_t bytes, const void* data, GLenum usage) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), bytes ? data : nullptr, usage);
}

// Gives `g` its owner, a vertex array and a buffer; false when GL refuses them.
template <typename Gpu, typename Object>
bool make_vertex_objects(Gpu& g, const std::shared_ptr<Object>& owner) {
    // The entry holds only a weak reference, so caching never keeps an object alive and
    // `collect_garbage` can tell when it has gone.
    g.owner = owner;
    g.vao = GlVertexArray::create();
    g.buffer = GlBuffer::create();
    return g.vao && g.buffer;
}

}  // namespace

bool GpuCache::init() {
    empty_vao_ = GlVertexArray::create();
    placeholder_ = GlTexture::create();
    if (!empty_vao_ || !placeholder_) return false;
    const uint8_t black[4] = {0, 0, 0, 0};
    glBindTexture(GL_TEXTURE_2D, placeholder_.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    // The default minifying filter expects mipmaps; with its single level the placeholder would
    // count as incomplete and not sample as its own texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return gl_check("making the placeholder texture");
}

MeshGpu* GpuCache::sync_mesh(const std::shared_ptr<Mesh>& mesh) {
    MeshGpu& g = meshes_[mesh->id()];
    // The vertex array is tested as well as the version, since a freshly inserted entry has none
    // yet and must not pass as up to date.
    if (g.vao && g.version == mesh->version()) return &g;
    if (!g.vao) {
        g.owner = mesh;
        g.vao = GlVertexArray::create();
        // A buffer is made for every array, even those the mesh lacks now, so a later version can
        // add normals or colours without new GL objects.
        g.positions = GlBuffer::create();
        g.normals = GlBuffer::create();
        g.colors = GlBuffer::create();
        g.uvs = GlBuffer::create();
        g.indices = GlBuffer::create();
        if (!g.vao || !g.positions || !g.normals || !g.colors || !g.uvs || !g.indices) {
            meshes_.erase(mesh->id());
            return nullptr;
        }
    }
    const MeshData& d = mesh->data();
    glBindVertexArray(0);
    upload(g.positions, d.positions.size() * sizeof(glm::vec3), d.positions.data(), GL_STATIC_DRAW);
    g.has_normals = !d.normals.empty();
    g.has_colors = !d.colors.empty();
    g.has_uvs = !d.uvs.empty();
    g.indexed = !d.indices.empty();
    if (g.has_normals) upload(g.normals, d.normals.size() * sizeof(glm::vec3), d.normals.data(), GL_STATIC_DRAW);
    if (g.has_colors) upload(g.colors, d.colors.size() * sizeof(glm::vec4), d.colors.data(), GL_STATIC_DRAW);
    if (g.has_uvs) upload(g.uvs, d.uvs.size() * sizeof(glm::vec2), d.uvs.data(), GL_STATIC_DRAW);
    // Indices go up through GL_ARRAY_BUFFER too, which is allowed because a buffer object is not
    // tied to one target; no vertex array's element binding is disturbed that way.
    if (g.indexed) upload(g.indices, d.indices.size() * sizeof(uint32_t), d.indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    g.count = static_cast<GLsizei>(g.indexed ? d.indices.size() : d.positions.size());
    glBindVertexArray(g.vao.id());
    bind_mesh_attributes(g);
    // Locations 4 to 7 stay off in a plain mesh's vertex array, so the shader reads the identity
    // transform and white from `set_missing_attribute_values` there.
    for (GLuint a = ATTR_INSTANCE_ROW0; a <= ATTR_INSTANCE_COLOR; ++a) glDisableVertexAttribArray(a);
    glBindVertexArray(0);
    if (!gl_check("uploading a mesh")) {
        meshes_.erase(mesh->id());
        return nullptr;
    }
    // The version is recorded only once the upload has passed the check. The layout then moves
    // from 0 to at least 1, so a new `InstanceGpu`, whose `mesh_layout` is 0, never matches and
    // gets its attributes set.
    g.version = mesh->version();
    ++g.layout;
    ++stats_.mesh_uploads;
    return &g;
}

// Works in two independent steps: the instance data follows the node's version, the vertex array
// follows the mesh's id and layout. Swapping the mesh therefore re-points attributes without
// sending the instances again. `node->mesh` must be set, as its id is read unconditionally.
InstanceGpu* GpuCache::sync_instances(const std::shared_ptr<InstancedMesh>& node, MeshGpu& mesh_gpu) {
    InstanceGpu& g = instances_[node->id()];
    if (!g.vao && !make_vertex_objects(g, node)) {
        instances_.erase(node->id());
        return nullptr;
    }
    if (g.version != node->version()) {
        const std::vector<float>& data = node->buffer();
        upload(g.buffer, data.size() * sizeof(float), data.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g.count = node->instance_count();
        g.version = node->version();
        g.origin_min = glm::vec3(std::numeric_limits<float>::max());
        // lowest() is the most negative float; min() would be the smallest positive one and would
        // give wrong bounds for origins below zero.
        g.origin_max = glm::vec3(std::numeric_limits<float>::lowest());
        g.max_scale = 0.0f;
        for (int i = 0; i < g.count; ++i) {
            const float* f = data.data() + static_cast<size_t>(i) * InstancedMesh::FLOATS_PER_INSTANCE;
            // The transform is stored by rows, so the origin is the fourth float of each row, and
            // axis c is the column f[c], f[4 + c], f[8 + c]. An X axis of (0, 0, 2) sits in f[0],
            // f[4], f[8] and has length 2, which raises `max_scale` to at least 2.
            const glm::vec3 origin(f[3], f[7], f[11]);
            g.origin_min = glm::min(g.origin_min, origin);
            g.origin_max = glm::max(g.origin_max, origin);
            for (int c = 0; c < 3; ++c)
                g.max_scale = std::max(g.max_scale, glm::length(glm::vec3(f[c], f[4 + c], f[8 + c])));
        }
        // Without instances the loop leaves the inverted start values in place; a zero box
        // replaces them.
        if (g.count == 0) g.origin_min = g.origin_max = glm::vec3(0.0f);
        ++stats_.instance_uploads;
    }
    const uint64_t mesh_id = node->mesh->id();
    if (g.mesh_id != mesh_id || g.mesh_layout != mesh_gpu.layout) {
        glBindVertexArray(g.vao.id());
        bind_mesh_attributes(mesh_gpu);
        glBindBuffer(GL_ARRAY_BUFFER, g.buffer.id());
        constexpr GLsizei stride = InstancedMesh::FLOATS_PER_INSTANCE * sizeof(float);
        for (GLuint k = 0; k < 4; ++k) {
            const GLuint location = ATTR_INSTANCE_ROW0 + k;  // rows 0..2, then the colour at 7
            glEnableVertexAttribArray(location);
            // The stride is 64 bytes and each group of four floats starts 16 bytes after the last:
            // k = 2 reads location 6 at byte 32, k = 3 the colour at byte 48.
            glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(k * 4 * sizeof(float))));
            // A divisor of 1 advances the attribute once per instance instead of once per vertex.
            glVertexAttribDivisor(location, 1);
        }
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g.mesh_id = mesh_id;
        g.mesh_layout = mesh_gpu.layout;
    }
    if (!gl_check("uploading instances")) {
        instances_.erase(node->id());
        return nullptr;
    }
    return &g;
}

TextureGpu* GpuCache::sync_texture(const std::shared_ptr<Texture>& texture) {
    if (!texture || texture->empty()) return nullptr;
    TextureGpu& g = textures_[texture->id()];
    if (!g.texture) {
        g.owner = texture;
        g.texture = GlTexture::create();
        if (!g.texture) {
            textures_.erase(texture->id());
            return nullptr;
        }
    }
    if (g.version != texture->version()) {
        const Image& image = texture->image();
        glBindTexture(GL_TEXTURE_2D, g.texture.id());
        // Unpack settings belong to the context, not the texture, so they are set before each
        // upload. Rows are read as tightly packed: RGBA pixels take 4 bytes, so a row of 3 pixels
        // is 12 bytes and needs no padding at alignment 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // New storage is allocated only when the size changes; an image of the same size
        // overwrites the existing texels. A new entry is 0 x 0, so its first image takes the
        // allocating branch.
        if (g.width != image.width || g.height != image.height) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.rgba.data());
            g.width = image.width;
            g.height = image.height;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                            image.rgba.data());
        }
        // Only level 0 was written, so smaller levels still show the former image until they are
        // generated again.
        g.mipmaps_current = false;
        if (!gl_check("uploading a texture")) {
            textures_.erase(texture->id());
            return nullptr;
        }
        g.version = texture->version();
        ++stats_.texture_uploads;
    }
    glBindTexture(GL_TEXTURE_2D, g.texture.id());
    // Mipmaps wait until a filter needs them, so switching a texture to LinearMipmap later builds
    // them here without another upload.
    if (texture->filter == TextureFilter::LinearMipmap && !g.mipmaps_current) {
        glGenerateMipmap(GL_TEXTURE_2D);
        g.mipmaps_current = true;
    }
    const GLint min_filter = texture->filter == TextureFilter::Nearest  ? GL_NEAREST
                             : texture->filter == TextureFilter::Linear ? GL_LINEAR
                                                                        : GL_LINEAR_MIPMAP_LINEAR;
    // Magnification has no mipmap modes, so both linear filters map to GL_LINEAR. The parameters
    // are set on every call, outside the version check, so a changed filter or wrap takes effect
    // without an upload.
    const GLint mag_filter = texture->filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    const GLint wrap = texture->wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return &g;
}

void GpuCache::bind_texture(const std::shared_ptr<Texture>* texture) {
    // Both a null pointer and a pointer to a null texture end at the placeholder, as does a failed
    // sync, so a texture left over from an earlier draw is not sampled.
    if (!(texture && sync_texture(*texture))) glBindTexture(GL_TEXTURE_2D, placeholder_.id());
}

LineGpu* GpuCache::sync_lines(const std::shared_ptr<LineMesh>& mesh) {
    LineGpu& g = lines_[mesh->id()];
    if (!g.vao) {
        if (!make_vertex_objects(g, mesh)) {
            lines_.erase(mesh->id());
            return nullptr;
        }
        // The attributes are set once per entry: later uploads replace the store of the same
        // buffer object, which the vertex array goes on referring to.
        glBindVertexArray(g.vao.id());
        glBindBuffer(GL_ARRAY_BUFFER, g.buffer.id());
        // A vertex is 7 floats, 28 bytes: position at byte 0, colour at byte 12. One segment gives
        // 2 vertices, 14 floats and a `count` of 2.
        constexpr GLsizei stride = 7 * sizeof(float);
        glEnableVertexAttribArray(ATTR_POSITION);
        glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(ATTR_COLOR);
        glVertexAttribPointer(ATTR_COLOR, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(3 * sizeof(float))));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (g.version != mesh->version()) {
        const auto& points = mesh->points();
        const auto& colors = mesh->colors();
        std::vector<float>& data = line_scratch_;
        data.clear();
        data.reserve(points.size() * 7);
        for (size_t i = 0; i < points.size(); ++i) {
            data.insert(data.end(),
                        {points[i].x, points[i].y, points[i].z, colors[i].r, colors[i].g, colors[i].b, colors[i].a});
        }
        upload(g.buffer, data.size() * sizeof(float), data.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (!gl_check("uploading lines")) {
            lines_.erase(mesh->id());
            return nullptr;
        }
        g.count = static_cast<GLsizei>(points.size());
        g.version = mesh->version();
        ++stats_.line_uploads;
    }
    return &g;
}

void GpuCache::collect_garbage() {
    // Erasing an entry destroys its GL wrappers, so pointers from earlier sync calls to that entry
    // must not be used afterwards.
    auto sweep = [](auto& map) { std::erase_if(map, [](const auto& entry) { return entry.second.owner.expired(); }); };
    sweep(meshes_);
    sweep(instances_);
    sweep(textures_);
    sweep(lines_);
}

void GpuCache::set_missing_attribute_values() {
    glVertexAttrib3f(ATTR_NORMAL, 0.0f, 1.0f, 0.0f);
    glVertexAttrib4f(ATTR_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib2f(ATTR_UV, 0.0f, 0.0f);
    // Each row's fourth component is the origin, here 0, so a mesh without instances stays where
    // its own transform puts it.
    glVertexAttrib4f(ATTR_INSTANCE_ROW0 + 0, 1.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(ATTR_INSTANCE_ROW0 + 1, 0.0f, 1.0f, 0.0f, 0.0f);
    glVertexAttrib4f(ATTR_INSTANCE_ROW0 + 2, 0.0f, 0.0f, 1.0f, 0.0f);
    glVertexAttrib4f(ATTR_INSTANCE_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
}

void GpuCache::draw_full_screen_triangle() const {
    // A core profile refuses to draw without a vertex array bound, even when the shader reads no
    // attributes.
    glBindVertexArray(empty_vao_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace verdantia::engine
