/*
 * Folds the grid and then the graph's state into one running 64-bit value, each step starting from
 * the hash the last one returned. Changing the order of the steps therefore changes every result.
 * Raw bytes are mixed, so 0.0 and −0.0 count as different.
 */
#include "sim/tick/state_hash.hpp"

#include <cstring>
#include <vector>

namespace verdantia::sim {
namespace {

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr uint64_t FNV_PRIME = 0x100000001b3ULL;

uint64_t mix_bytes(uint64_t h, const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

template <typename T>
uint64_t mix_array(uint64_t h, const std::vector<T>& values) {
    // Mixing the length first keeps array borders distinct: {1}, {} and {}, {1} hold the same
    // bytes but hash differently.
    const uint64_t length = values.size();
    h = mix_bytes(h, &length, sizeof length);
    return mix_bytes(h, values.data(), values.size() * sizeof(T));
}

uint64_t grid_hash(const VoxelData& grid) {
    uint64_t h = FNV_OFFSET;
    const int32_t size[3] = {grid.width, grid.height, grid.depth};
    h = mix_bytes(h, size, sizeof size);
    h = mix_array(h, grid.data);
    h = mix_array(h, grid.material_type);
    return mix_array(h, grid.cracks);
}

}  // namespace

uint64_t hash_grid(const VoxelData& grid) {
    return grid_hash(grid);
}

uint64_t hash_state(const VoxelData* grid, const SurfaceGraph& graph) {
    // Without a grid the chain starts at the same offset that `grid_hash` starts from.
    uint64_t h = grid ? grid_hash(*grid) : FNV_OFFSET;
    const int64_t nodes = graph.get_node_count();
    h = mix_bytes(h, &nodes, sizeof nodes);
    SurfaceState::for_each_array(graph, [&h](const auto&, const auto& array) { h = mix_array(h, array); });
    return h;
}

}  // namespace verdantia::sim
