#pragma once
// Steps 2 to 4 of the smooth mesher: the quads around the crossed grid edges in their order, split along
// the shorter diagonal and welded into an indexed triangle list; and the position hashing both welds use.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "sim/terrain/cell_vertices.hpp"
#include "sim/terrain/mesher_lanes.hpp"
#include "sim/terrain/surface_layout.hpp"

namespace verdantia::sim::smooth_mesher_detail {

// A quad as the slots of its four cells, already in the order (A, B, C, D) or (D, C, B, A).
struct Quad {
    uint32_t slot[4];
};

/// The quads in their order, each slab's range followed by one spare entry; runs its slabs in parallel.
std::unique_ptr<Quad[]> list_quads(const VoxelData& v, const SolidRows& rows, const SurfaceLayout& layout);

// Bit pattern of a float with −0 folded into +0, so that values equal under == hash alike.
inline uint32_t float_key(float f) {
    const float canonical = f + 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &canonical, sizeof bits);
    return bits;
}

inline uint64_t mix(uint64_t h) {
    // splitmix64 finaliser
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

inline uint64_t hash_position(float x, float y, float z) {
    uint64_t h = mix((static_cast<uint64_t>(float_key(x)) << 32) | float_key(y));
    return mix(h ^ float_key(z));
}
inline uint64_t hash_position(const glm::vec3& p) {
    return hash_position(p.x, p.y, p.z);
}

// Open-addressing set of ids whose keys the caller compares; sized once for at most `capacity` ids.
class IdTable {
public:
    explicit IdTable(size_t capacity) {
        const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * capacity));
        _mask = slots - 1;
        _ids.assign(slots, NO_ID);
    }
    /// The id already stored whose key equals the probe's (`same(id)`), or `new_id` after storing it.
    template <class Same>
    uint32_t find_or_insert(uint64_t hash, uint32_t new_id, Same&& same) {
        for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
            const uint32_t id = _ids[i];
            if (id == NO_ID) {
                _ids[i] = new_id;
                return new_id;
            }
            if (same(id)) return id;
        }
    }

private:
    size_t _mask = 0;
    std::vector<uint32_t> _ids;
};

// The welded mesh before step 6 and on: vertices numbered in order of first use, by their cells' slots.
struct Welded {
    size_t vertex_count = 0;
    std::unique_ptr<uint32_t[]> slot;  // slot of each vertex's (first) cell
    std::vector<uint32_t> indices;
    std::unique_ptr<Float4[]> normal_sum;  // sum of the unit face normals per vertex, when asked for
};

// Steps 3 and 4: splits each quad along its shorter diagonal and numbers the corners' vertices in order of
// first appearance, merging corners of identical position. Corners of the same cell are identical by
// construction and take the cell's number; the first corner of a boundary cell also consults a position
// table, which catches distinct cells that share a position. With NORMALS it also sums the unit face
// normals of each vertex's triangles in triangle order (step 5 without the final normalising), which
// fast mode needs from these very positions.
//
// Sequential by nature (numbers depend on everything before), so it does no more than it must per quad,
// and without branches the predictor could not guess.
template <bool NORMALS>
Welded weld_quads(const SurfaceLayout& layout, const Quad* quads, CellVertices& cells);

}  // namespace verdantia::sim::smooth_mesher_detail
