#pragma once
// The sun's shadow maps: one depth layer a cascade, drawn from the first visible shadowed light
// among those the frame lights, over the casters whose bounds reach into each cascade's box. A layer
// whose box and casters are those of the frame before keeps its depths and is not drawn again, and
// the light's direction moves in small steps so that a slowly drifting sun does not redraw the maps
// every frame.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/render/gl_object.hpp"
#include "engine/render/shadow_frustum.hpp"

namespace verdantia::engine {

class DrawList;
class Scene;
class ShaderProgram;
struct DirectionalLight;
struct DrawItem;
struct FrameUniforms;
struct RenderStats;

/// Main-thread object of the renderer; needs its GL context current for every call and for its
/// destruction.
class ShadowPass {
public:
    /// Maps of `map_size` texels a side (clamped to 16..16384), drawn with `depth_program`; draws are
    /// counted in `stats`. Both must outlive the pass.
    ShadowPass(int map_size, ShaderProgram& depth_program, RenderStats& stats)
        : map_size_(map_size), depth_program_(depth_program), stats_(stats) {}

    /// Makes the stand-in map (depth 1: everything lit). False (logged) on a GL failure.
    bool init();

    /// Draws the maps for this frame's `draws` (as gathered, before sorting) and writes the shadow
    /// fields of `f`, whose lights are those of `scene`. Without a visible shadowed light, casters or
    /// a box that fits, `f` says "no shadow". Leaves the shadow framebuffer bound.
    void render(const Scene& scene, const Camera& camera, const DrawList& draws, FrameUniforms& f);

    /// Binds the maps, or the stand-in map when this frame has no shadow, on SHADOW_UNIT.
    void bind(const FrameUniforms& f) const;

    /// The nearest cascade and all cascades of the last frame (invalid, count 0, without shadow).
    [[nodiscard]] const ShadowFrustum& frustum() const { return frustum_; }
    [[nodiscard]] const ShadowCascades& cascades() const { return cascades_; }

private:
    // One caster as drawn into a layer.
    struct CasterKey {
        uint64_t mesh_id = 0, mesh_version = 0;
        uint64_t instances_id = 0, instances_version = 0;
        GLsizei count = 0;
        int instances = 0;
        glm::mat4 model{1.0f};

        bool operator==(const CasterKey&) const = default;
    };
    // What a layer holds: the light's box it was drawn from and the casters drawn into it.
    struct LayerKey {
        bool valid = false;
        glm::mat4 view_projection{1.0f};
        std::vector<CasterKey> casters;
    };

    bool ensure_map(int layers);
    void cast(const DirectionalLight& light, const Camera& camera, const DrawList& draws, FrameUniforms& f);
    // Collects into casters_ the items of `draws` that cast into `box` (none when no drawn item lies
    // in the cascade's view depths [near_depth, far_depth]) and their keys into caster_keys_.
    void collect_casters(const DrawList& draws, const ShadowFrustum& box, const glm::mat4& view, float near_depth,
                         float far_depth);

    int map_size_;
    ShaderProgram& depth_program_;
    RenderStats& stats_;
    GlTexture placeholder_;  // 1 x 1 x 1 at depth 1
    GlTexture texture_;      // one layer a cascade
    GlFramebuffer fbo_;
    int size_ = 0;
    int layers_ = 0;
    LayerKey layer_keys_[MAX_SHADOW_CASCADES];  // what each layer holds now
    glm::vec3 direction_{0.0f};                 // the direction the maps are cast along
    ShadowFrustum frustum_;
    ShadowCascades cascades_;
    // Scratch of one cascade, kept with its capacity.
    std::vector<const DrawItem*> casters_;
    std::vector<CasterKey> caster_keys_;
};

}  // namespace verdantia::engine
