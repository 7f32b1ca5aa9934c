#pragma once
// The three meshes that moss instances draw, built in code: a fuzzy rounded cushion for pincushion moss,
// a wide, low, lobed mat for sheet moss and a small dome with upright stems and seed pods for sphagnum,
// each in levels of detail chosen by a quality; and a tileable noise texture for moss surfaces.
//
// Every mesh is a non-indexed triangle list in rock units with y up, sitting on its origin (an instance
// places the origin on the rock). Dome triangles turn clockwise seen from outside (the mesh's winding);
// the sphagnum's stems and pods turn the other way, so the moss materials draw both faces.

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "engine/image/image.hpp"
#include "engine/render/mesh.hpp"

namespace verdantia::engine {
class Texture;
}

namespace verdantia::game {

/// Level of detail of the moss meshes. AUTO is HIGH off mobile platforms; on a mobile platform it has
/// settings of its own for pincushion and sheet moss and MID's for sphagnum.
enum class MeshQuality : int8_t { AUTO = -1, LOW = 0, MID = 1, HIGH = 2 };
inline constexpr MeshQuality MESH_QUALITY_MOBILE = MeshQuality::LOW;
inline constexpr MeshQuality MESH_QUALITY_DESKTOP = MeshQuality::HIGH;

/// A moss mesh with everything the factory computes per vertex. `mesh.uvs` is the first texture
/// coordinate set; `uv2` the second (pincushion: shell fraction, unpushed height; sphagnum: part —
/// 0 dome, 1 stem, 2 pod — and height or position along the part; empty for sheet moss); `tangents` the
/// per-vertex tangent (xyz, unit, at right angles to the normal) with the bitangent's sign in w.
struct MossMeshData {
    engine::MeshData mesh;
    std::vector<glm::vec2> uv2;
    std::vector<glm::vec4> tangents;

    [[nodiscard]] size_t triangle_count() const { return mesh.positions.size() / 3; }
};

class MossMeshFactory {
public:
    /// The platform reports itself as Android or iOS (phones, tablets and standalone headsets).
    [[nodiscard]] static bool is_mobile_platform();

    [[nodiscard]] static MossMeshData build_pincushion(MeshQuality quality, bool mobile);
    [[nodiscard]] static MossMeshData build_sheet(MeshQuality quality, bool mobile);
    [[nodiscard]] static MossMeshData build_sphagnum(MeshQuality quality, bool mobile);

    /// Render meshes of the three species on this platform. The second texture coordinate set travels
    /// in the vertex colour's red and green (blue and alpha 1), where the moss shaders read it.
    [[nodiscard]] static std::shared_ptr<engine::Mesh> create_pincushion_mesh(MeshQuality quality = MeshQuality::AUTO);
    [[nodiscard]] static std::shared_ptr<engine::Mesh> create_sheet_mesh(MeshQuality quality = MeshQuality::AUTO);
    [[nodiscard]] static std::shared_ptr<engine::Mesh> create_sphagnum_mesh(MeshQuality quality = MeshQuality::AUTO);
    /// The stand-in a tuft far from the camera draws: the species' upper dome as one fan of
    /// `FAR_SEGMENTS` triangles from the top pole to the rim at height 0 (species 100, 150 or 200; any
    /// other code as 100), `FAR_SPREAD` times as wide and `far_flatten` times as high, with the normals
    /// of that shape. Far away the neighbouring stand-ins overlap into one low carpet, where the domes
    /// themselves would stand apart as beads. It has no second coordinate set.
    /// The render mesh carries the species in its vertex colour's red (0 pincushion, 0.5 sheet moss,
    /// 1 sphagnum), where the far material reads it.
    static constexpr int FAR_SEGMENTS = 8;
    static constexpr int FAR_TRIANGLES = FAR_SEGMENTS;
    static constexpr float FAR_SPREAD = 1.35f;
    [[nodiscard]] static float far_flatten(int species);
    [[nodiscard]] static MossMeshData build_far(int species);
    [[nodiscard]] static std::shared_ptr<engine::Mesh> create_far_mesh(int species);
    /// The species' upper dome as one fan of `FAR_SEGMENTS` triangles at its own size (`build_far` neither
    /// widened nor lowered), indexed: what a tuft casts into the sun's shadow map when its drawn mesh
    /// would cost the shadow pass far more than its shadow shows.
    [[nodiscard]] static std::shared_ptr<engine::Mesh> create_caster_mesh(int species);
    /// The mesh a tuft at a middle distance draws: the species' LOW mesh (species 100, 150 or 200; any
    /// other code as 100) without the triangles wholly below its origin (`reaches_above_origin`), the
    /// underside that an instance sinks into the stone, as an indexed mesh whose equal corners are stored
    /// once: each of the many middle tufts runs the vertex stage a fraction as often.
    [[nodiscard]] static std::shared_ptr<engine::Mesh> create_mid_mesh(int species);
    [[nodiscard]] static bool reaches_above_origin(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
    /// The species' upper dome as a fan of `FAR_SEGMENTS` triangles, scaled by `scale` (normals of the
    /// scaled shape).
    [[nodiscard]] static MossMeshData build_fan(int species, const glm::vec3& scale);
    /// The render mesh of built data (null, logged, if the engine refuses the arrays).
    [[nodiscard]] static std::shared_ptr<engine::Mesh> to_mesh(const MossMeshData& data);

    /// 256 × 256 RGBA8, tileable: R cellular (nearness to a jittered feature point per 16-texel cell),
    /// G a smooth three-period wave, B white noise, A 0.6 B + 0.4 G. Mipmapped and repeating.
    [[nodiscard]] static engine::Image generate_moss_noise_image();
    [[nodiscard]] static std::shared_ptr<engine::Texture> generate_moss_noise_texture();

    /// fract(sin(12.9898 x + 78.233 y) × 43758.5453) in double precision, in [0, 1).
    [[nodiscard]] static double _hash_2d(int x, int y);
    [[nodiscard]] static double _fract(double x);
};

}  // namespace verdantia::game
