#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>
#include <limits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/render/gl_check.hpp"
#include "engine/render/gl_object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/shader_library.hpp"
#include "engine/render/texture.hpp"
#include "engine/render/tilt_shift_overlay.hpp"

namespace verdantia::engine {
namespace {

// Vertex attribute locations, fixed in every mesh shader (layout(location = N)).
constexpr GLuint ATTR_POSITION = 0;
constexpr GLuint ATTR_NORMAL = 1;
constexpr GLuint ATTR_COLOR = 2;
constexpr GLuint ATTR_UV = 3;
constexpr GLuint ATTR_INSTANCE_ROW0 = 4;  // rows 0..2 at 4, 5, 6
constexpr GLuint ATTR_INSTANCE_COLOR = 7;

// Texture units: the shadow map sits on 0 for the whole colour pass, material textures from 1 on.
constexpr int SHADOW_UNIT = 0;
constexpr int FIRST_MATERIAL_UNIT = 1;
constexpr int LAST_MATERIAL_UNIT = 15;  // GL 3.3 guarantees 16 fragment units

// How far toward the light, beyond the view's shadow sphere, casters are still caught (world units).
constexpr float SHADOW_CASTER_MARGIN = 40.0f;
// The shadows are cast along the light's direction in steps: a light that has turned by less than
// this since the maps were last cast along it keeps that direction (radians; 0.11 degrees: the
// shadow of a point one unit above the ground shifts by 0.002 units, under the soft filter's width).
// A slowly drifting sun then redraws its maps every few frames instead of every frame.
constexpr float SHADOW_DIRECTION_STEP = 0.002f;

float srgb_to_linear(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
glm::vec3 srgb_to_linear(glm::vec3 c) {
    return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b)};
}

bool is_sampler(GLenum type) {
    return type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_SHADOW || type == GL_SAMPLER_2D_ARRAY_SHADOW;
}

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

struct DrawItem {
    const Material* material = nullptr;
    ShaderProgram* program = nullptr;
    GLuint vao = 0;
    bool indexed = false;
    GLsizei count = 0;
    int instances = 0;  // 0: a plain draw
    glm::mat4 model{1.0f};
    Winding winding = Winding::CounterClockwise;
    float view_depth = 0.0f;
    bool cast_shadow = false;
    glm::vec3 sphere_center{0.0f};  // world-space bounding sphere
    float sphere_radius = 0.0f;
    uint32_t order = 0;  // place in the scene's lists: keeps the scene order among equals when sorting
    // What the draw shows: the mesh and, for an instanced draw, its instances, each with the version
    // of its arrays. Two draws with equal sources, counts and transforms put the same depths in a map.
    uint64_t mesh_id = 0, mesh_version = 0;
    uint64_t instances_id = 0, instances_version = 0;
};

// One caster as drawn into a shadow map layer.
struct CasterKey {
    uint64_t mesh_id = 0, mesh_version = 0;
    uint64_t instances_id = 0, instances_version = 0;
    GLsizei count = 0;
    int instances = 0;
    glm::mat4 model{1.0f};

    bool operator==(const CasterKey&) const = default;
};

// What a shadow map layer holds: the light's box it was drawn from and the casters drawn into it.
// A layer whose box and casters are the same in the next frame already holds that frame's depths.
struct ShadowLayerKey {
    bool valid = false;
    glm::mat4 view_projection{1.0f};
    std::vector<CasterKey> casters;
};

// Values every shader may read, computed once a frame.
struct FrameUniforms {
    glm::mat4 view{1.0f}, projection{1.0f}, view_projection{1.0f}, inv_view_projection{1.0f};
    glm::vec3 camera_position{0.0f};
    int light_count = 0;
    glm::vec3 light_to[Scene::MAX_DIRECTIONAL_LIGHTS]{};     // unit vectors toward each light
    glm::vec3 light_color[Scene::MAX_DIRECTIONAL_LIGHTS]{};  // linear, energy applied
    int shadow_light = -1;
    int shadow_cascades = 0;
    glm::mat4 shadow_matrix[MAX_SHADOW_CASCADES]{};  // world to each cascade's texture space (0..1)
    float shadow_bias[MAX_SHADOW_CASCADES]{};        // in each cascade's depth units
    float shadow_normal_offset[MAX_SHADOW_CASCADES]{};
    float shadow_split[MAX_SHADOW_CASCADES]{};  // far view depth of each cascade
    float shadow_start = 0.0f;                  // near view depth of the first
    float shadow_radius = 1.0f;                 // texels
    float shadow_texel = 0.0f;                  // 1 / map size
    glm::vec3 ambient{0.0f};
    glm::vec3 sky_top{0.0f}, sky_horizon{0.0f}, ground_bottom{0.0f}, ground_horizon{0.0f};
    float sky_curve = 0.15f, ground_curve = 0.02f;
    glm::vec3 sun_to{0.0f, 1.0f, 0.0f};
    glm::vec3 sun_color{0.0f};
    float sun_angular_radius = 0.0f;
    int sun_disc = 0;
    glm::vec3 night_light{0.0f};  // linear, energy and the fall of the day's light applied
    glm::vec3 night_to{0.0f, 1.0f, 0.0f};
    glm::vec2 viewport{1.0f};  // pixels of the colour pass
    int tone_mapping = 1;
    float exposure = 1.0f;
};

// The moonlight comes in as the day's light (the lights and the ambient, in linear luminance) falls
// below this.
constexpr float NIGHT_LIGHT_BELOW = 0.05f;

}  // namespace

struct Renderer::Impl {
    RendererSettings settings;
    ShaderLibrary shaders;
    RenderStats stats;
    ShadowFrustum shadow;  // the nearest cascade
    ShadowCascades cascades;
    int msaa = 0;

    ShaderProgram* basic = nullptr;
    ShaderProgram* sky = nullptr;
    ShaderProgram* shadow_depth = nullptr;
    ShaderProgram* lines = nullptr;
    ShaderProgram* post = nullptr;
    ShaderProgram* overlay = nullptr;
    Material default_material{"basic"};
    Environment no_environment;

    GlVertexArray empty_vao;       // full-screen triangles made from gl_VertexID
    GlTexture placeholder;         // 1 x 1 transparent black for unset textures
    GlTexture placeholder_shadow;  // 1 x 1 depth 1: everything lit

    GlTexture shadow_texture;  // one layer a cascade
    GlFramebuffer shadow_fbo;
    int shadow_size = 0;
    int shadow_layers = 0;
    ShadowLayerKey shadow_layer_keys[MAX_SHADOW_CASCADES];  // what each layer holds now
    glm::vec3 shadow_direction{0.0f};                       // the direction the maps are cast along
    std::vector<CasterKey> caster_scratch;

    // The scene buffer: the scene passes draw here (through the multisampled buffer when there is
    // one, resolved into scene_color), the post stage reads scene_color.
    int scene_width = 0, scene_height = 0;
    GlFramebuffer msaa_fbo;
    GlRenderbuffer msaa_color, msaa_depth;
    GlFramebuffer scene_fbo;
    GlTexture scene_color;
    GlRenderbuffer scene_depth;

    // The offscreen target, which read_frame and present use.
    int width = 0, height = 0;
    GlFramebuffer frame_fbo;
    GlTexture frame_color;
    bool has_frame = false;

    GlTexture overlay_texture;
    int overlay_width = 0, overlay_height = 0;
    bool overlay_present = false;
    bool overlay_visible = true;

    std::shared_ptr<const TiltShiftOverlay> screen_effect;

    std::unordered_map<uint64_t, MeshGpu> meshes;
    std::unordered_map<uint64_t, InstanceGpu> instances;
    std::unordered_map<uint64_t, TextureGpu> textures;
    std::unordered_map<uint64_t, LineGpu> line_caches;

    uint64_t frame_stamp = 0;
    FrameUniforms fu;
    bool warned_units = false;

    // Per-frame scratch, cleared each frame and never shrunk, so that a steady frame allocates nothing.
    std::vector<DrawItem> opaque_items;
    std::vector<DrawItem> blended_items;
    std::vector<float> line_scratch;  // interleaved segment vertices of one upload

    explicit Impl(const RendererSettings& s) : settings(s), shaders(s.shader_dir) {}

    bool init();
    bool ensure_scene_buffer(int w, int h);
    bool ensure_frame(int w, int h);
    bool ensure_shadow_map(int layers);

    MeshGpu* sync_mesh(const std::shared_ptr<Mesh>& mesh);
    InstanceGpu* sync_instances(const std::shared_ptr<InstancedMesh>& node, MeshGpu& mesh_gpu);
    TextureGpu* sync_texture(const std::shared_ptr<Texture>& texture);
    LineGpu* sync_lines(const std::shared_ptr<LineMesh>& lines);
    void bind_mesh_attributes(const MeshGpu& g);
    void collect_garbage();

    ShaderProgram* program_for(const Material& material);
    void compute_frame_uniforms(const Scene& scene, const Camera& camera);
    void apply_frame_uniforms(ShaderProgram& p);
    void apply_material(ShaderProgram& p, const Material& m);
    void apply_state(const Material& m, Winding winding);
    void draw(const DrawItem& item, bool shadow_pass_draw);
    void shadow_pass(const DirectionalLight& light, const Camera& camera);
    void draw_sky();
    void draw_lines(const Scene& scene);
    void post_pass(int w, int h);
    void draw_overlay();
};

// ---------------------------------------------------------------------------------------------------
// Setup

bool Renderer::Impl::init() {
    if (epoxy_gl_version() < 33) {
        log_error("[Render] OpenGL 3.3 or later is needed; the context offers {}.{}", epoxy_gl_version() / 10,
                  epoxy_gl_version() % 10);
        return false;
    }
    basic = shaders.get("basic");
    sky = shaders.get("sky");
    shadow_depth = shaders.get("shadow_depth");
    lines = shaders.get("lines");
    post = shaders.get("post");
    overlay = shaders.get("overlay");
    if (!basic || !sky || !shadow_depth || !lines || !post || !overlay) {
        log_error("[Render] core shaders missing in {}", settings.shader_dir.string());
        return false;
    }
    empty_vao = GlVertexArray::create();
    placeholder = GlTexture::create();
    placeholder_shadow = GlTexture::create();
    if (!empty_vao || !placeholder || !placeholder_shadow) return false;

    const uint8_t black[4] = {0, 0, 0, 0};
    glBindTexture(GL_TEXTURE_2D, placeholder.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    const float far_depth = 1.0f;
    glBindTexture(GL_TEXTURE_2D_ARRAY, placeholder_shadow.id());
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT32F, 1, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &far_depth);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    msaa = settings.msaa_samples > 1 ? std::min(settings.msaa_samples, static_cast<int>(max_samples)) : 0;
    if (msaa == 1) msaa = 0;
    return gl_check("setting up the renderer");
}

namespace {

// An RGBA8 texture of w x h, edges clamped, with linear filtering (what a screen-space pass reading
// it wants). Leaves no texture bound.
GlTexture make_color_texture(int w, int h) {
    GlTexture texture = GlTexture::create();
    if (!texture) return texture;
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

bool framebuffer_complete(const char* what, int w, int h) {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    log_error("[Render] {} {} x {} incomplete: 0x{:04x}", what, w, h, static_cast<unsigned>(status));
    return false;
}

}  // namespace

bool Renderer::Impl::ensure_scene_buffer(int w, int h) {
    if (w == scene_width && h == scene_height && scene_fbo) return true;
    scene_width = scene_height = 0;
    scene_fbo = GlFramebuffer::create();
    scene_color = make_color_texture(w, h);
    if (!scene_fbo || !scene_color) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_color.id(), 0);
    if (msaa == 0) {
        scene_depth = GlRenderbuffer::create();
        if (!scene_depth) return false;
        glBindRenderbuffer(GL_RENDERBUFFER, scene_depth.id());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_depth.id());
    } else {
        scene_depth.reset();
    }
    if (!framebuffer_complete("scene buffer", w, h)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        scene_fbo.reset();
        return false;
    }
    if (msaa > 0) {
        msaa_fbo = GlFramebuffer::create();
        msaa_color = GlRenderbuffer::create();
        msaa_depth = GlRenderbuffer::create();
        if (!msaa_fbo || !msaa_color || !msaa_depth) {
            scene_fbo.reset();
            return false;
        }
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_color.id());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth.id());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_DEPTH_COMPONENT24, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo.id());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color.id());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth.id());
        if (!framebuffer_complete("multisampled scene buffer", w, h)) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            scene_fbo.reset();
            return false;
        }
    } else {
        msaa_fbo.reset();
        msaa_color.reset();
        msaa_depth.reset();
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!gl_check("making the scene buffer")) {
        scene_fbo.reset();
        return false;
    }
    scene_width = w;
    scene_height = h;
    return true;
}

bool Renderer::Impl::ensure_frame(int w, int h) {
    if (w == width && h == height && frame_fbo) return true;
    has_frame = false;
    width = height = 0;
    frame_fbo = GlFramebuffer::create();
    frame_color = make_color_texture(w, h);
    if (!frame_fbo || !frame_color) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, frame_fbo.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame_color.id(), 0);
    const bool complete = framebuffer_complete("offscreen frame", w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || !gl_check("making the offscreen frame")) {
        frame_fbo.reset();
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool Renderer::Impl::ensure_shadow_map(int layers) {
    const int size = std::clamp(settings.shadow_map_size, 16, 16384);
    if (shadow_fbo && shadow_size == size && shadow_layers == layers) return true;
    shadow_texture = GlTexture::create();
    shadow_fbo = GlFramebuffer::create();
    shadow_size = 0;
    shadow_layers = 0;
    for (ShadowLayerKey& key : shadow_layer_keys) key.valid = false;
    if (!shadow_texture || !shadow_fbo) return false;
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadow_texture.id());
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, size, size, layers, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo.id());
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadow_texture.id(), 0, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE || !gl_check("making the shadow map")) {
        log_error("[Render] shadow map {} x {} incomplete: 0x{:04x}", size, size, static_cast<unsigned>(status));
        shadow_fbo.reset();
        return false;
    }
    shadow_size = size;
    shadow_layers = layers;
    for (ShadowLayerKey& key : shadow_layer_keys) key.valid = false;  // a new texture holds nothing yet
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Uploads

void Renderer::Impl::bind_mesh_attributes(const MeshGpu& g) {
    glBindBuffer(GL_ARRAY_BUFFER, g.positions.id());
    glEnableVertexAttribArray(ATTR_POSITION);
    glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    auto optional_attribute = [](bool present, const GlBuffer& buffer, GLuint location, GLint size) {
        if (present) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer.id());
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 0, nullptr);
        } else {
            glDisableVertexAttribArray(location);
        }
    };
    optional_attribute(g.has_normals, g.normals, ATTR_NORMAL, 3);
    optional_attribute(g.has_colors, g.colors, ATTR_COLOR, 4);
    optional_attribute(g.has_uvs, g.uvs, ATTR_UV, 2);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexed ? g.indices.id() : 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

MeshGpu* Renderer::Impl::sync_mesh(const std::shared_ptr<Mesh>& mesh) {
    MeshGpu& g = meshes[mesh->id()];
    if (g.vao && g.version == mesh->version()) return &g;
    if (!g.vao) {
        g.owner = mesh;
        g.vao = GlVertexArray::create();
        g.positions = GlBuffer::create();
        g.normals = GlBuffer::create();
        g.colors = GlBuffer::create();
        g.uvs = GlBuffer::create();
        g.indices = GlBuffer::create();
        if (!g.vao || !g.positions || !g.normals || !g.colors || !g.uvs || !g.indices) {
            meshes.erase(mesh->id());
            return nullptr;
        }
    }
    const MeshData& d = mesh->data();
    auto upload = [](const GlBuffer& buffer, GLenum target, size_t bytes, const void* data) {
        glBindBuffer(target, buffer.id());
        glBufferData(target, static_cast<GLsizeiptr>(bytes), bytes ? data : nullptr, GL_STATIC_DRAW);
    };
    glBindVertexArray(0);
    upload(g.positions, GL_ARRAY_BUFFER, d.positions.size() * sizeof(glm::vec3), d.positions.data());
    g.has_normals = !d.normals.empty();
    g.has_colors = !d.colors.empty();
    g.has_uvs = !d.uvs.empty();
    g.indexed = !d.indices.empty();
    if (g.has_normals) upload(g.normals, GL_ARRAY_BUFFER, d.normals.size() * sizeof(glm::vec3), d.normals.data());
    if (g.has_colors) upload(g.colors, GL_ARRAY_BUFFER, d.colors.size() * sizeof(glm::vec4), d.colors.data());
    if (g.has_uvs) upload(g.uvs, GL_ARRAY_BUFFER, d.uvs.size() * sizeof(glm::vec2), d.uvs.data());
    if (g.indexed) upload(g.indices, GL_ARRAY_BUFFER, d.indices.size() * sizeof(uint32_t), d.indices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    g.count = static_cast<GLsizei>(g.indexed ? d.indices.size() : d.positions.size());
    glBindVertexArray(g.vao.id());
    bind_mesh_attributes(g);
    for (GLuint a = ATTR_INSTANCE_ROW0; a <= ATTR_INSTANCE_COLOR; ++a) glDisableVertexAttribArray(a);
    glBindVertexArray(0);
    if (!gl_check("uploading a mesh")) {
        meshes.erase(mesh->id());
        return nullptr;
    }
    g.version = mesh->version();
    ++g.layout;
    ++stats.mesh_uploads;
    return &g;
}

InstanceGpu* Renderer::Impl::sync_instances(const std::shared_ptr<InstancedMesh>& node, MeshGpu& mesh_gpu) {
    InstanceGpu& g = instances[node->id()];
    if (!g.vao) {
        g.owner = node;
        g.vao = GlVertexArray::create();
        g.buffer = GlBuffer::create();
        if (!g.vao || !g.buffer) {
            instances.erase(node->id());
            return nullptr;
        }
    }
    if (g.version != node->version()) {
        const std::vector<float>& data = node->buffer();
        glBindBuffer(GL_ARRAY_BUFFER, g.buffer.id());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)),
                     data.empty() ? nullptr : data.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g.count = node->instance_count();
        g.version = node->version();
        g.origin_min = glm::vec3(std::numeric_limits<float>::max());
        g.origin_max = glm::vec3(std::numeric_limits<float>::lowest());
        g.max_scale = 0.0f;
        for (int i = 0; i < g.count; ++i) {
            const float* f = data.data() + static_cast<size_t>(i) * InstancedMesh::FLOATS_PER_INSTANCE;
            const glm::vec3 origin(f[3], f[7], f[11]);
            g.origin_min = glm::min(g.origin_min, origin);
            g.origin_max = glm::max(g.origin_max, origin);
            for (int c = 0; c < 3; ++c)
                g.max_scale = std::max(g.max_scale, glm::length(glm::vec3(f[c], f[4 + c], f[8 + c])));
        }
        if (g.count == 0) g.origin_min = g.origin_max = glm::vec3(0.0f);
        ++stats.instance_uploads;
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
            glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(k * 4 * sizeof(float))));
            glVertexAttribDivisor(location, 1);
        }
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g.mesh_id = mesh_id;
        g.mesh_layout = mesh_gpu.layout;
    }
    if (!gl_check("uploading instances")) {
        instances.erase(node->id());
        return nullptr;
    }
    return &g;
}

TextureGpu* Renderer::Impl::sync_texture(const std::shared_ptr<Texture>& texture) {
    if (!texture || texture->empty()) return nullptr;
    TextureGpu& g = textures[texture->id()];
    if (!g.texture) {
        g.owner = texture;
        g.texture = GlTexture::create();
        if (!g.texture) {
            textures.erase(texture->id());
            return nullptr;
        }
    }
    if (g.version != texture->version()) {
        const Image& image = texture->image();
        glBindTexture(GL_TEXTURE_2D, g.texture.id());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (g.width != image.width || g.height != image.height) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.rgba.data());
            g.width = image.width;
            g.height = image.height;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                            image.rgba.data());
        }
        g.mipmaps_current = false;
        if (!gl_check("uploading a texture")) {
            textures.erase(texture->id());
            return nullptr;
        }
        g.version = texture->version();
        ++stats.texture_uploads;
    }
    glBindTexture(GL_TEXTURE_2D, g.texture.id());
    if (texture->filter == TextureFilter::LinearMipmap && !g.mipmaps_current) {
        glGenerateMipmap(GL_TEXTURE_2D);
        g.mipmaps_current = true;
    }
    const GLint min_filter = texture->filter == TextureFilter::Nearest  ? GL_NEAREST
                             : texture->filter == TextureFilter::Linear ? GL_LINEAR
                                                                        : GL_LINEAR_MIPMAP_LINEAR;
    const GLint mag_filter = texture->filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    const GLint wrap = texture->wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return &g;
}

LineGpu* Renderer::Impl::sync_lines(const std::shared_ptr<LineMesh>& mesh) {
    LineGpu& g = line_caches[mesh->id()];
    if (!g.vao) {
        g.owner = mesh;
        g.vao = GlVertexArray::create();
        g.buffer = GlBuffer::create();
        if (!g.vao || !g.buffer) {
            line_caches.erase(mesh->id());
            return nullptr;
        }
        glBindVertexArray(g.vao.id());
        glBindBuffer(GL_ARRAY_BUFFER, g.buffer.id());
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
        std::vector<float>& data = line_scratch;
        data.clear();
        data.reserve(points.size() * 7);
        for (size_t i = 0; i < points.size(); ++i) {
            data.insert(data.end(),
                        {points[i].x, points[i].y, points[i].z, colors[i].r, colors[i].g, colors[i].b, colors[i].a});
        }
        glBindBuffer(GL_ARRAY_BUFFER, g.buffer.id());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)),
                     data.empty() ? nullptr : data.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (!gl_check("uploading lines")) {
            line_caches.erase(mesh->id());
            return nullptr;
        }
        g.count = static_cast<GLsizei>(points.size());
        g.version = mesh->version();
        ++stats.line_uploads;
    }
    return &g;
}

void Renderer::Impl::collect_garbage() {
    auto sweep = [](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            if (it->second.owner.expired()) {
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(meshes);
    sweep(instances);
    sweep(textures);
    sweep(line_caches);
}

// ---------------------------------------------------------------------------------------------------
// Uniforms and state

ShaderProgram* Renderer::Impl::program_for(const Material& material) {
    ShaderProgram* p = shaders.get(material.shader());
    return p ? p : basic;
}

void Renderer::Impl::compute_frame_uniforms(const Scene& scene, const Camera& cam) {
    FrameUniforms f;
    f.view = cam.view;
    f.projection = cam.projection;
    f.view_projection = cam.projection * cam.view;
    f.inv_view_projection = glm::inverse(f.view_projection);
    f.camera_position = cam.position;

    bool first = true;
    for (const auto& light : scene.lights()) {
        if (!light->visible || f.light_count == static_cast<int>(Scene::MAX_DIRECTIONAL_LIGHTS)) continue;
        const glm::vec3 to_light = -light->direction();
        const glm::vec3 color = srgb_to_linear(light->color) * std::max(light->energy, 0.0f);
        if (first) {
            f.sun_to = to_light;
            f.sun_color = color;
            f.sun_angular_radius = glm::radians(std::max(light->angular_size_degrees, 0.0f)) * 0.5f;
            first = false;
        }
        f.light_to[f.light_count] = to_light;
        f.light_color[f.light_count] = color;
        ++f.light_count;
    }

    const Environment& env = scene.environment ? *scene.environment : no_environment;
    f.ambient = srgb_to_linear(env.ambient_color) * std::max(env.ambient_energy, 0.0f);
    const float sky_energy = std::max(env.sky_energy, 0.0f);
    f.sky_top = srgb_to_linear(env.sky_top_color) * sky_energy;
    f.sky_horizon = srgb_to_linear(env.sky_horizon_color) * sky_energy;
    f.ground_bottom = srgb_to_linear(env.ground_bottom_color) * sky_energy;
    f.ground_horizon = srgb_to_linear(env.ground_horizon_color) * sky_energy;
    if (env.background == BackgroundMode::Color) {
        // The hemisphere term of the lit shaders reads the sky colours: a plain background lights
        // from its own colour.
        f.sky_top = f.sky_horizon = f.ground_bottom = f.ground_horizon = srgb_to_linear(env.background_color);
    }
    f.sky_curve = std::max(env.sky_curve, 0.001f);
    f.ground_curve = std::max(env.ground_curve, 0.001f);
    f.sun_disc = env.sun_disc && f.light_count > 0 ? 1 : 0;
    f.tone_mapping = static_cast<int>(env.tone_mapping);
    f.exposure = std::max(env.exposure, 0.0f);
    const auto luminance = [](glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
    float daylight = luminance(f.ambient);
    for (int i = 0; i < f.light_count; ++i) daylight += luminance(f.light_color[i]);
    const float u = std::clamp(1.0f - daylight / NIGHT_LIGHT_BELOW, 0.0f, 1.0f);
    const float night = u * u * (3.0f - 2.0f * u);
    f.night_light = srgb_to_linear(env.night_light_color) * std::max(env.night_light_energy, 0.0f) * night;
    const float reach = glm::length(env.night_light_direction);
    if (reach > 1e-6f && std::isfinite(reach)) f.night_to = env.night_light_direction / reach;
    fu = f;
}

void Renderer::Impl::apply_frame_uniforms(ShaderProgram& p) {
    if (p.frame_uniforms_stamp == frame_stamp) return;
    p.frame_uniforms_stamp = frame_stamp;
    const FrameUniforms& f = fu;
    glUniformMatrix4fv(p.location("u_view"), 1, GL_FALSE, glm::value_ptr(f.view));
    glUniformMatrix4fv(p.location("u_projection"), 1, GL_FALSE, glm::value_ptr(f.projection));
    glUniformMatrix4fv(p.location("u_view_projection"), 1, GL_FALSE, glm::value_ptr(f.view_projection));
    glUniformMatrix4fv(p.location("u_inv_view_projection"), 1, GL_FALSE, glm::value_ptr(f.inv_view_projection));
    glUniform3fv(p.location("u_camera_position"), 1, glm::value_ptr(f.camera_position));
    glUniform1i(p.location("u_light_count"), f.light_count);
    static constexpr const char* LIGHT_TO[Scene::MAX_DIRECTIONAL_LIGHTS] = {"u_light_to[0]", "u_light_to[1]",
                                                                            "u_light_to[2]", "u_light_to[3]"};
    static constexpr const char* LIGHT_COLOR[Scene::MAX_DIRECTIONAL_LIGHTS] = {"u_light_color[0]", "u_light_color[1]",
                                                                               "u_light_color[2]", "u_light_color[3]"};
    for (int i = 0; i < f.light_count; ++i) {
        glUniform3fv(p.location(LIGHT_TO[i]), 1, glm::value_ptr(f.light_to[i]));
        glUniform3fv(p.location(LIGHT_COLOR[i]), 1, glm::value_ptr(f.light_color[i]));
    }
    glUniform1i(p.location("u_shadow_light"), f.shadow_light);
    glUniform1i(p.location("u_shadow_map"), SHADOW_UNIT);
    glUniform1i(p.location("u_shadow_cascades"), f.shadow_cascades);
    if (f.shadow_cascades > 0) {
        glUniformMatrix4fv(p.location("u_shadow_matrix[0]"), f.shadow_cascades, GL_FALSE,
                           glm::value_ptr(f.shadow_matrix[0]));
        glUniform1fv(p.location("u_shadow_bias[0]"), f.shadow_cascades, f.shadow_bias);
        glUniform1fv(p.location("u_shadow_normal_offset[0]"), f.shadow_cascades, f.shadow_normal_offset);
        glUniform1fv(p.location("u_shadow_split[0]"), f.shadow_cascades, f.shadow_split);
    }
    glUniform1f(p.location("u_shadow_start"), f.shadow_start);
    glUniform1f(p.location("u_shadow_radius"), f.shadow_radius);
    glUniform1f(p.location("u_shadow_texel"), f.shadow_texel);
    glUniform3fv(p.location("u_ambient"), 1, glm::value_ptr(f.ambient));
    glUniform3fv(p.location("u_sky_top"), 1, glm::value_ptr(f.sky_top));
    glUniform3fv(p.location("u_sky_horizon"), 1, glm::value_ptr(f.sky_horizon));
    glUniform3fv(p.location("u_ground_bottom"), 1, glm::value_ptr(f.ground_bottom));
    glUniform3fv(p.location("u_ground_horizon"), 1, glm::value_ptr(f.ground_horizon));
    glUniform1f(p.location("u_sky_curve"), f.sky_curve);
    glUniform1f(p.location("u_ground_curve"), f.ground_curve);
    glUniform3fv(p.location("u_sun_to"), 1, glm::value_ptr(f.sun_to));
    glUniform3fv(p.location("u_sun_color"), 1, glm::value_ptr(f.sun_color));
    glUniform1f(p.location("u_sun_angular_radius"), f.sun_angular_radius);
    glUniform1i(p.location("u_sun_disc"), f.sun_disc);
    glUniform3fv(p.location("u_night_light"), 1, glm::value_ptr(f.night_light));
    glUniform3fv(p.location("u_night_to"), 1, glm::value_ptr(f.night_to));
    glUniform2fv(p.location("u_viewport"), 1, glm::value_ptr(f.viewport));
    glUniform1i(p.location("u_tone_mapping"), f.tone_mapping);
    glUniform1f(p.location("u_exposure"), f.exposure);
}

void Renderer::Impl::apply_material(ShaderProgram& p, const Material& m) {
    int unit = FIRST_MATERIAL_UNIT;
    for (const MaterialUniform& u : p.material_uniforms()) {
        const MaterialValue* value = m.parameter(u.name);
        if (is_sampler(u.type)) {
            if (unit > LAST_MATERIAL_UNIT) {
                if (!warned_units) log_error("[Render] shader \"{}\" uses more textures than units", p.label());
                warned_units = true;
                continue;
            }
            glActiveTexture(GL_TEXTURE0 + unit);
            const auto* texture = value ? std::get_if<std::shared_ptr<Texture>>(value) : nullptr;
            if (!(texture && sync_texture(*texture))) glBindTexture(GL_TEXTURE_2D, placeholder.id());
            glUniform1i(u.location, unit);
            ++unit;
            continue;
        }
        float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        bool have = value != nullptr;
        if (have) {
            if (const float* f = std::get_if<float>(value)) {
                v[0] = *f;
            } else if (const int* i = std::get_if<int>(value)) {
                v[0] = static_cast<float>(*i);
            } else if (const bool* b = std::get_if<bool>(value)) {
                v[0] = *b ? 1.0f : 0.0f;
            } else if (const auto* v2 = std::get_if<glm::vec2>(value)) {
                v[0] = v2->x, v[1] = v2->y;
            } else if (const auto* v3 = std::get_if<glm::vec3>(value)) {
                v[0] = v3->x, v[1] = v3->y, v[2] = v3->z;
            } else if (const auto* v4 = std::get_if<glm::vec4>(value)) {
                v[0] = v4->x, v[1] = v4->y, v[2] = v4->z, v[3] = v4->w;
            } else {
                have = false;  // a texture given for a number: the default applies
            }
        }
        const float* fv = have ? v : u.default_f.data();
        switch (u.type) {
            case GL_FLOAT:
                glUniform1fv(u.location, 1, fv);
                break;
            case GL_FLOAT_VEC2:
                glUniform2fv(u.location, 1, fv);
                break;
            case GL_FLOAT_VEC3:
                glUniform3fv(u.location, 1, fv);
                break;
            case GL_FLOAT_VEC4:
                glUniform4fv(u.location, 1, fv);
                break;
            case GL_INT:
            case GL_BOOL:
                if (have) {
                    glUniform1i(u.location,
                                u.type == GL_BOOL ? (v[0] != 0.0f ? 1 : 0) : static_cast<GLint>(std::lround(v[0])));
                } else {
                    glUniform1iv(u.location, 1, u.default_i.data());
                }
                break;
            case GL_FLOAT_MAT4:
                glUniformMatrix4fv(u.location, 1, GL_FALSE, u.default_f.data());
                break;
            default:
                break;
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::Impl::apply_state(const Material& m, Winding winding) {
    switch (m.blend) {
        case BlendMode::Opaque:
            glDisable(GL_BLEND);
            break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Premultiplied:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
    }
    if (m.cull == CullMode::Disabled) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(m.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    glFrontFace(winding == Winding::CounterClockwise ? GL_CCW : GL_CW);
    if (m.depth_test) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Blended surfaces never write depth: what lies behind them must still blend in.
    glDepthMask(m.depth_write && m.blend == BlendMode::Opaque ? GL_TRUE : GL_FALSE);
}

void Renderer::Impl::draw(const DrawItem& item, bool shadow_pass_draw) {
    ShaderProgram& p = shadow_pass_draw ? *shadow_depth : *item.program;
    glUniformMatrix4fv(p.location("u_model"), 1, GL_FALSE, glm::value_ptr(item.model));
    if (!shadow_pass_draw) {
        const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(item.model)));
        glUniformMatrix3fv(p.location("u_normal_matrix"), 1, GL_FALSE, glm::value_ptr(normal_matrix));
        apply_material(p, *item.material);
        apply_state(*item.material, item.winding);
    }
    glBindVertexArray(item.vao);
    if (item.instances > 0) {
        if (item.indexed) {
            glDrawElementsInstanced(GL_TRIANGLES, item.count, GL_UNSIGNED_INT, nullptr, item.instances);
        } else {
            glDrawArraysInstanced(GL_TRIANGLES, 0, item.count, item.instances);
        }
        if (!shadow_pass_draw) stats.instances_drawn += static_cast<uint64_t>(item.instances);
    } else if (item.indexed) {
        glDrawElements(GL_TRIANGLES, item.count, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, item.count);
    }
    ++(shadow_pass_draw ? stats.shadow_draw_calls : stats.draw_calls);
}

// ---------------------------------------------------------------------------------------------------
// Passes

void Renderer::Impl::shadow_pass(const DirectionalLight& light, const Camera& camera) {
    shadow = ShadowFrustum{};
    cascades = ShadowCascades{};
    fu.shadow_light = -1;
    fu.shadow_cascades = 0;
    const int count = std::clamp(light.shadow_cascades, 1, MAX_SHADOW_CASCADES);
    if (!ensure_shadow_map(count)) return;
    const glm::vec3 direction = glm::normalize(light.direction());
    if (!(glm::dot(direction, shadow_direction) >= std::cos(SHADOW_DIRECTION_STEP))) shadow_direction = direction;
    cascades = fit_shadow_cascades(camera, shadow_direction, light.shadow_max_distance, count, shadow_size,
                                   SHADOW_CASTER_MARGIN);
    if (!cascades.valid()) return;
    shadow = cascades.cascade[0];

    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo.id());
    glViewport(0, 0, shadow_size, shadow_size);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Both faces cast: closed meshes then shadow themselves from their far side, which keeps light
    // from leaking at contact edges whatever their winding.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(shadow_depth->id());
    const glm::mat4 to_texture =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    const auto view_depth = [&](glm::vec3 p) { return -(camera.view * glm::vec4(p, 1.0f)).z; };
    for (int c = 0; c < cascades.count; ++c) {
        const ShadowFrustum& box = cascades.cascade[c];
        fu.shadow_matrix[c] = to_texture * box.view_projection;
        fu.shadow_bias[c] = std::max(light.shadow_bias, 0.0f) / box.depth_range;
        fu.shadow_normal_offset[c] = std::max(light.shadow_normal_bias, 0.0f) * box.texel_world_size;
        fu.shadow_split[c] = cascades.split[c + 1];

        // A cascade whose slice of the view holds nothing that is drawn stays empty; in the others
        // only casters whose bounds reach into the cascade's box are drawn. Neither moves the box.
        const float near_depth = cascades.split[c], far_depth = cascades.split[c + 1];
        bool receivers = false;
        for (const std::vector<DrawItem>* items : {&opaque_items, &blended_items}) {
            for (const DrawItem& item : *items) {
                const float d = view_depth(item.sphere_center);
                if (d + item.sphere_radius >= near_depth && d - item.sphere_radius <= far_depth) receivers = true;
            }
        }
        const float half_width = 0.5f * box.texel_world_size * static_cast<float>(shadow_size);
        const auto reaches_box = [&](const DrawItem& item) {
            const glm::vec3 p = glm::vec3(box.view_projection * glm::vec4(item.sphere_center, 1.0f));
            const float rx = item.sphere_radius / half_width;
            const float rz = item.sphere_radius / (0.5f * box.depth_range);
            return std::abs(p.x) <= 1.0f + rx && std::abs(p.y) <= 1.0f + rx && std::abs(p.z) <= 1.0f + rz;
        };
        std::vector<CasterKey>& casters = caster_scratch;
        casters.clear();
        if (receivers) {
            for (const std::vector<DrawItem>* items : {&opaque_items, &blended_items}) {
                for (const DrawItem& item : *items) {
                    if (!item.cast_shadow) continue;
                    if (!reaches_box(item)) continue;
                    casters.push_back(CasterKey{item.mesh_id, item.mesh_version, item.instances_id,
                                                item.instances_version, item.count, item.instances, item.model});
                }
            }
        } else {
            ++stats.shadow_cascades_skipped;
        }

        // The same box over the same casters gives the same depths: the layer drawn last frame stands.
        ShadowLayerKey& held = shadow_layer_keys[c];
        if (held.valid && held.view_projection == box.view_projection && held.casters == casters) {
            ++stats.shadow_cascades_reused;
            continue;
        }
        held.valid = false;
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadow_texture.id(), 0, c);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!casters.empty()) {
            glUniformMatrix4fv(shadow_depth->location("u_light_view_projection"), 1, GL_FALSE,
                               glm::value_ptr(box.view_projection));
            for (const std::vector<DrawItem>* items : {&opaque_items, &blended_items}) {
                for (const DrawItem& item : *items) {
                    if (!item.cast_shadow) continue;
                    if (!reaches_box(item)) continue;
                    draw(item, true);
                }
            }
        }
        held.view_projection = box.view_projection;
        held.casters.assign(casters.begin(), casters.end());
        held.valid = true;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    fu.shadow_cascades = cascades.count;
    fu.shadow_start = cascades.from_near_plane ? 0.0f : cascades.split[0];
    fu.shadow_radius = std::max(light.shadow_blur, 0.0f);
    fu.shadow_texel = 1.0f / static_cast<float>(shadow_size);
}

void Renderer::Impl::draw_sky() {
    glUseProgram(sky->id());
    apply_frame_uniforms(*sky);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBindVertexArray(empty_vao.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthFunc(GL_LESS);
}

void Renderer::Impl::draw_lines(const Scene& scene) {
    bool started = false;
    for (const auto& mesh : scene.line_meshes()) {
        if (!mesh->visible || mesh->segment_count() == 0) continue;
        LineGpu* g = sync_lines(mesh);
        if (!g || g->count == 0) continue;
        if (!started) {
            glUseProgram(lines->id());
            apply_frame_uniforms(*lines);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            started = true;
        }
        if (mesh->depth_test) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        const glm::mat4 model = mesh->world_transform();
        glUniformMatrix4fv(lines->location("u_model"), 1, GL_FALSE, glm::value_ptr(model));
        glBindVertexArray(g->vao.id());
        glDrawArrays(GL_LINES, 0, g->count);
        ++stats.draw_calls;
    }
}

void Renderer::Impl::post_pass(int w, int h) {
    glViewport(0, 0, w, h);
    // A shown screen effect takes the resolve's place; it samples the scene buffer with linear
    // filtering. Its material's textures take the units after the scene's.
    ShaderProgram* p = post;
    const Material* effect = screen_effect && screen_effect->visible ? screen_effect->material().get() : nullptr;
    if (effect) {
        p = program_for(*effect);
        if (p == basic) p = post;  // the effect's shader did not build (logged): the plain resolve
    }
    glUseProgram(p->id());
    if (p != post) apply_material(*p, *effect);
    glActiveTexture(GL_TEXTURE0 + LAST_MATERIAL_UNIT);
    glBindTexture(GL_TEXTURE_2D, scene_color.id());
    glUniform1i(p->location("u_scene"), LAST_MATERIAL_UNIT);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(empty_vao.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.post_passes;
}

void Renderer::Impl::draw_overlay() {
    if (!overlay_present || !overlay_visible) return;
    glUseProgram(overlay->id());
    glActiveTexture(GL_TEXTURE0 + FIRST_MATERIAL_UNIT);
    glBindTexture(GL_TEXTURE_2D, overlay_texture.id());
    glUniform1i(overlay->location("u_overlay"), FIRST_MATERIAL_UNIT);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(empty_vao.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// ---------------------------------------------------------------------------------------------------
// Renderer

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::create(const RendererSettings& settings) {
    auto impl = std::make_unique<Impl>(settings);
    if (!impl->init()) return nullptr;
    log_info("[Render] renderer ready: shaders from {}, shadow map {} px, {}x multisampling",
             settings.shader_dir.string(), settings.shadow_map_size, impl->msaa);
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

bool Renderer::render(const Scene& scene, const Camera& camera, const RenderTarget& target) {
    Impl& r = *impl_;
    const int width = target.size.x;
    const int height = target.size.y;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        log_error("[Render] cannot render a frame of {} x {}", width, height);
        return false;
    }
    gl_check("before the frame");  // errors of other code are reported, not blamed on this frame
    const bool offscreen = target.kind == RenderTarget::Kind::Offscreen;
    if (!r.ensure_scene_buffer(width, height) || (offscreen && !r.ensure_frame(width, height))) return false;
    ++r.frame_stamp;
    r.compute_frame_uniforms(scene, camera);
    r.fu.viewport = glm::vec2(static_cast<float>(width), static_cast<float>(height));

    // Constant attribute values for meshes that lack an array (GL keeps them outside any VAO).
    glVertexAttrib3f(ATTR_NORMAL, 0.0f, 1.0f, 0.0f);
    glVertexAttrib4f(ATTR_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib2f(ATTR_UV, 0.0f, 0.0f);
    glVertexAttrib4f(ATTR_INSTANCE_ROW0 + 0, 1.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(ATTR_INSTANCE_ROW0 + 1, 0.0f, 1.0f, 0.0f, 0.0f);
    glVertexAttrib4f(ATTR_INSTANCE_ROW0 + 2, 0.0f, 0.0f, 1.0f, 0.0f);
    glVertexAttrib4f(ATTR_INSTANCE_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);

    // Gather the draws, uploading what changed.
    std::vector<DrawItem>& opaque = r.opaque_items;
    std::vector<DrawItem>& blended = r.blended_items;
    opaque.clear();
    blended.clear();
    uint32_t order = 0;
    // World bounding sphere of a mesh drawn with `model`, grown by `extra_radius` (local units) round
    // `local_center`.
    auto bounding_sphere = [](DrawItem& item, const Bounds& b, glm::vec3 local_center, float local_radius) {
        const glm::mat3 m(item.model);
        const float scale = std::max({glm::length(m[0]), glm::length(m[1]), glm::length(m[2])});
        item.sphere_center = glm::vec3(item.model * glm::vec4(local_center, 1.0f));
        item.sphere_radius = local_radius * scale;
        if (!b.valid || !std::isfinite(item.sphere_radius)) item.sphere_radius = std::numeric_limits<float>::infinity();
    };
    auto add_item = [&](DrawItem item, const std::shared_ptr<Material>& override_material,
                        const std::shared_ptr<Mesh>& mesh) {
        const Material* m = override_material ? override_material.get()
                            : mesh->material  ? mesh->material.get()
                                              : &r.default_material;
        item.material = m;
        item.program = r.program_for(*m);
        item.winding = mesh->data().winding;
        item.view_depth = -(r.fu.view * item.model * glm::vec4(mesh->bounds().center(), 1.0f)).z;
        if (std::isnan(item.view_depth)) item.view_depth = 0.0f;  // the far-to-near sort needs an order
        item.order = order++;
        (m->blend == BlendMode::Opaque ? opaque : blended).push_back(item);
    };
    for (const auto& node : scene.mesh_instances()) {
        if (!node->visible || !node->mesh || node->mesh->empty()) continue;
        MeshGpu* g = r.sync_mesh(node->mesh);
        if (!g) continue;
        DrawItem item;
        item.vao = g->vao.id();
        item.indexed = g->indexed;
        item.count = g->count;
        item.model = node->world_transform();
        item.cast_shadow = node->cast_shadow;
        item.mesh_id = node->mesh->id();
        item.mesh_version = g->version;
        const Bounds& b = node->mesh->bounds();
        bounding_sphere(item, b, b.center(), 0.5f * glm::length(b.max - b.min));
        add_item(item, node->material_override, node->mesh);
    }
    for (const auto& node : scene.instanced_meshes()) {
        if (!node->visible || !node->mesh || node->mesh->empty() || node->instance_count() == 0) continue;
        MeshGpu* g = r.sync_mesh(node->mesh);
        InstanceGpu* ig = g ? r.sync_instances(node, *g) : nullptr;
        if (!ig || ig->count == 0) continue;
        DrawItem item;
        item.vao = ig->vao.id();
        item.indexed = g->indexed;
        item.count = g->count;
        item.instances = ig->count;
        item.model = node->world_transform();
        item.cast_shadow = node->cast_shadow;
        item.mesh_id = node->mesh->id();
        item.mesh_version = g->version;
        item.instances_id = node->id();
        item.instances_version = ig->version;
        // Every instance's mesh lies within its largest scale times the mesh's reach of its origin.
        const Bounds& b = node->mesh->bounds();
        const float reach = glm::length(b.center()) + 0.5f * glm::length(b.max - b.min);
        bounding_sphere(item, b, 0.5f * (ig->origin_min + ig->origin_max),
                        0.5f * glm::length(ig->origin_max - ig->origin_min) + ig->max_scale * reach);
        add_item(item, node->material_override, node->mesh);
    }

    // Shadow map from the first shadowed light among those drawn.
    r.shadow = ShadowFrustum{};
    r.cascades = ShadowCascades{};
    r.fu.shadow_light = -1;
    r.fu.shadow_cascades = 0;
    {
        int index = 0;
        for (const auto& light : scene.lights()) {
            if (!light->visible) continue;
            if (index == static_cast<int>(Scene::MAX_DIRECTIONAL_LIGHTS)) break;
            if (light->shadow_enabled && light->energy > 0.0f) {
                const bool any_caster =
                    std::any_of(opaque.begin(), opaque.end(), [](const DrawItem& d) { return d.cast_shadow; }) ||
                    std::any_of(blended.begin(), blended.end(), [](const DrawItem& d) { return d.cast_shadow; });
                if (any_caster) {
                    r.shadow_pass(*light, camera);
                    if (r.shadow.valid) r.fu.shadow_light = index;
                }
                break;
            }
            ++index;
        }
    }

    // Colour pass, into the scene buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, r.msaa > 0 ? r.msaa_fbo.id() : r.scene_fbo.id());
    glViewport(0, 0, width, height);
    const Environment& env = scene.environment ? *scene.environment : r.no_environment;
    const glm::vec3 clear =
        env.background == BackgroundMode::Color ? env.background_color : r.no_environment.background_color;
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0 + SHADOW_UNIT);
    glBindTexture(GL_TEXTURE_2D_ARRAY, r.fu.shadow_light >= 0 ? r.shadow_texture.id() : r.placeholder_shadow.id());
    glDepthFunc(GL_LESS);

    // Opaque draws grouped by shader, in scene order within a shader. (std::sort with the order as
    // the tie-break: std::stable_sort would take a buffer from the heap every frame.)
    std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.program != b.program ? std::less<>{}(a.program, b.program) : a.order < b.order;
    });
    ShaderProgram* current = nullptr;
    auto use = [&](ShaderProgram* p) {
        if (p == current) return;
        glUseProgram(p->id());
        r.apply_frame_uniforms(*p);
        current = p;
    };
    for (const DrawItem& item : opaque) {
        use(item.program);
        r.draw(item, false);
    }
    if (scene.environment && env.background == BackgroundMode::Sky) {
        r.draw_sky();
        current = nullptr;
    }
    std::sort(blended.begin(), blended.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.view_depth != b.view_depth ? a.view_depth > b.view_depth : a.order < b.order;
    });
    for (const DrawItem& item : blended) {
        use(item.program);
        r.draw(item, false);
    }
    r.draw_lines(scene);

    if (r.msaa > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.msaa_fbo.id());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.scene_fbo.id());
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    // Post stage into the target, then the interface over it.
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? r.frame_fbo.id() : 0);
    r.post_pass(width, height);
    r.draw_overlay();

    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    r.collect_garbage();
    ++r.stats.frames;
    const bool ok = gl_check("rendering a frame");
    if (offscreen) r.has_frame = true;
    return ok;
}

bool Renderer::present(int drawable_width, int drawable_height) {
    Impl& r = *impl_;
    if (!r.has_frame || drawable_width <= 0 || drawable_height <= 0) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.frame_fbo.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool same = drawable_width == r.width && drawable_height == r.height;
    glBlitFramebuffer(0, 0, r.width, r.height, 0, 0, drawable_width, drawable_height, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return gl_check("presenting the frame");
}

Image Renderer::read_frame() {
    Impl& r = *impl_;
    if (!r.has_frame) {
        log_error("[Render] no frame to read back yet");
        return {};
    }
    std::vector<uint8_t> raw(static_cast<size_t>(r.width) * r.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.frame_fbo.id());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (!gl_check("glReadPixels")) return {};
    Image image(r.width, r.height);
    const size_t row = static_cast<size_t>(r.width) * 4;
    for (int y = 0; y < r.height; ++y) {
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    raw.data() + static_cast<size_t>(r.height - 1 - y) * row, row);
    }
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

glm::ivec2 Renderer::frame_size() const {
    return {impl_->width, impl_->height};
}

bool Renderer::set_overlay(const uint8_t* bgra, int width, int height, int stride, PixelRect dirty) {
    Impl& r = *impl_;
    if (!bgra || width <= 0 || height <= 0 || width > 16384 || height > 16384 || stride < width * 4 ||
        stride % 4 != 0) {
        log_error("[Render] overlay rejected: {} x {} pixels, stride {}{}", width, height, stride,
                  bgra ? "" : ", no pixels");
        return false;
    }
    const bool resized = !r.overlay_texture || width != r.overlay_width || height != r.overlay_height;
    if (resized) {
        GlTexture texture = GlTexture::create();
        if (!texture) return false;
        glBindTexture(GL_TEXTURE_2D, texture.id());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (!gl_check("allocating the overlay")) return false;
        r.overlay_texture = std::move(texture);
        r.overlay_width = width;
        r.overlay_height = height;
        dirty = PixelRect{0, 0, width, height};
    }
    const int x0 = std::clamp(dirty.x, 0, width);
    const int y0 = std::clamp(dirty.y, 0, height);
    const int x1 = std::clamp(dirty.x + std::max(dirty.width, 0), 0, width);
    const int y1 = std::clamp(dirty.y + std::max(dirty.height, 0), 0, height);
    r.overlay_present = true;
    if (x1 <= x0 || y1 <= y0) return true;
    // Texture row t holds image row t, so the image's top row is at texture v = 0; the overlay
    // shader maps the top of the screen there.
    glBindTexture(GL_TEXTURE_2D, r.overlay_texture.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    const uint8_t* first = bgra + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!gl_check("uploading the overlay")) return false;
    ++r.stats.overlay_uploads;
    r.stats.overlay_pixels_uploaded += static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
    return true;
}

void Renderer::clear_overlay() {
    impl_->overlay_present = false;
    impl_->overlay_texture.reset();
    impl_->overlay_width = impl_->overlay_height = 0;
}

void Renderer::set_overlay_visible(bool visible) {
    impl_->overlay_visible = visible;
}

void Renderer::set_screen_effect(std::shared_ptr<const TiltShiftOverlay> effect) {
    impl_->screen_effect = std::move(effect);
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
const ShadowFrustum& Renderer::last_shadow_frustum() const {
    return impl_->shadow;
}
const ShadowCascades& Renderer::last_shadow_cascades() const {
    return impl_->cascades;
}
int Renderer::msaa_samples() const {
    return impl_->msaa;
}

}  // namespace verdantia::engine
