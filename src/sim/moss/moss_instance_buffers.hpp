#pragma once
// The instance buffers that place moss tufts on the rock: which nodes show moss, how many tufts each
// shows, and each tuft's placement, orientation, size and colour. One buffer per species, 16 floats per
// instance, in the layout every instanced mesh of the game reads:
//     X.x Y.x Z.x O.x   X.y Y.y Z.y O.y   X.z Y.z Z.z O.z   r g b a
// (the rows of the 3 × 4 transform whose columns are the axes X, Y, Z and the origin O, then the colour),
// all in the rock's local space. Buffers are built into new arrays and never written once handed over.

#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <span>
#include <vector>

namespace verdantia::sim {

class SurfaceGraph;

inline constexpr int MOSS_FLOATS_PER_INSTANCE = 16;

/// Species codes stored per node in `moss_type`; 0 is no moss. Any code other than 150 or 200 is drawn
/// (and lives) as pincushion.
inline constexpr int32_t MOSS_PINCUSHION = 100;  // the shade species
inline constexpr int32_t MOSS_SHEET = 150;       // the sun species
inline constexpr int32_t MOSS_SPHAGNUM = 200;    // the species of spray and mist

/// Least mass of a node that shows a tuft (strictly above).
inline constexpr float MOSS_VISIBLE_MASS = 3.0f;

/// Colours and shape of one species' tufts.
struct MossTuftStyle {
    glm::vec4 wet_color;
    glm::vec4 dry_color;
    float height_aspect;  // the tuft's height per unit of its width
};
/// The style of a species code (pincushion for every code other than 150 and 200).
[[nodiscard]] const MossTuftStyle& moss_tuft_style(int32_t species);

/// One set of the three species' buffers; each count is its buffer's length / 16.
struct MossInstanceBuffers {
    std::vector<float> buf_100;  // pincushion
    std::vector<float> buf_150;  // sheet moss
    std::vector<float> buf_200;  // sphagnum
    int count_100 = 0;
    int count_150 = 0;
    int count_200 = 0;

    [[nodiscard]] int total_count() const { return count_100 + count_150 + count_200; }
};

/// The nodes that show moss, per species, each in ascending index order.
struct MossInstanceLists {
    std::vector<int32_t> pincushion;
    std::vector<int32_t> sheet;
    std::vector<int32_t> sphagnum;
};

/// Nodes below `count` whose mass exceeds MOSS_VISIBLE_MASS and whose `hidden` flag is not set (flags
/// shorter than `count` hide nothing), sorted by their code: 150 sheet, 200 sphagnum, anything else
/// pincushion. `moss` and `moss_type` must hold at least `count` entries.
template <class Flag>
[[nodiscard]] MossInstanceLists make_moss_instance_lists(int count, std::span<const float> moss,
                                                         std::span<const int32_t> moss_type,
                                                         std::span<const Flag> hidden);

/// Number of instances a species buffer gets for these masses: one main tuft per node, plus one
/// satellite per node above 90 on a mobile platform, or else one satellite per node above 50 and one
/// accent per node above 140.
[[nodiscard]] int moss_instance_count(std::span<const int32_t> indices, std::span<const float> moss, bool mobile);

/// The instance buffer of species `m_type` for the nodes `indices` (in that order): the main, satellite
/// and accent tufts of each node, sized once before it is filled. On a steep wall (a normal within some
/// 45° of horizontal) the tufts are smaller, their side tufts smaller still. Hydration is `new_water[i]` (moisture
/// 0..1 as a rule; 0 for a node beyond its end). Empty for an empty list. Every index must be below the
/// length of `positions`, `normals` and `new_moss`.
[[nodiscard]] std::vector<float> _build_moss_instance_buffer(std::span<const int32_t> indices, int32_t m_type,
                                                             std::span<const glm::vec3> positions,
                                                             std::span<const glm::vec3> normals,
                                                             std::span<const float> new_moss,
                                                             std::span<const float> new_water, bool mobile);

/// Writes instance `index` of `buffer` (which must hold at least (index + 1) × 16 floats) from a tuft's
/// frame: it is turned by `angle` radians about `up` (X along right cos + forward sin, Z along
/// −right sin + forward cos), sunk `depth` along −up from `anchor`, `size` wide and `size × aspect` high.
void _write_instance(std::span<float> buffer, int index, const glm::vec3& anchor, const glm::vec3& up,
                     const glm::vec3& right, const glm::vec3& forward, float angle, float depth, float size,
                     float aspect, const glm::vec4& color);
/// Writes instance `index` of `buffer` from ready-made axes and origin.
void _write_instance_explicit(std::span<float> buffer, int index, const glm::vec3& origin, const glm::vec3& x_axis,
                              const glm::vec3& y_axis, const glm::vec3& z_axis, const glm::vec4& color);

/// The three buffers of a node set: lists from `moss`, `moss_type` and `hidden`, buffers from the
/// geometry, the masses and the hydration array (`moisture` when it has at least `count` entries, else
/// `water`).
template <class Flag>
[[nodiscard]] MossInstanceBuffers build_moss_instance_buffers(
    int count, std::span<const glm::vec3> positions, std::span<const glm::vec3> normals, std::span<const float> moss,
    std::span<const int32_t> moss_type, std::span<const Flag> hidden, std::span<const float> moisture,
    std::span<const float> water, bool mobile);

/// The buffers of a graph's current arrays (the undo path): nodes to the safe count, hidden under a
/// pool (`is_pool`), hydration from `moisture` when it has the safe count of entries, else `water`.
/// Empty buffers for a graph without nodes.
[[nodiscard]] MossInstanceBuffers rebuild_buffers(const SurfaceGraph& graph, bool mobile);

}  // namespace verdantia::sim
