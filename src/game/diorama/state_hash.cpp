/*
 * Folds the grid, and for the full hash the graph's arrays as well, into one running 64-bit value.
 * Each helper takes the hash so far and returns the next one, so the order of the calls is part of
 * the result: moving, adding or dropping an array changes what is hashed. No state is kept between
 * calls.
 */
#include "game/diorama/state_hash.hpp"

#include <vector>

namespace verdantia::game {
namespace {

// FNV-1a, 64 bits (Fowler, Noll & Vo).
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// The product wraps modulo 2^64, as unsigned arithmetic does. With size 0 the loop never runs, so
// h comes back unchanged and data may be null, as it can be for an empty vector.
uint64_t add_bytes(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= FNV_PRIME;
    }
    return h;
}

uint64_t add_value(uint64_t h, uint64_t v) {
    return add_bytes(h, &v, sizeof v);
}

// The length, then the elements' bytes: arrays of different lengths never run into each other.
template <typename T>
uint64_t add_array(uint64_t h, const std::vector<T>& v) {
    h = add_value(h, v.size());
    // Elements are hashed as they lie in memory, so T must have no padding bytes; 0.0f and -0.0f
    // hash differently.
    return add_bytes(h, v.data(), v.size() * sizeof(T));
}

uint64_t add_grid(uint64_t h, const sim::VoxelData& grid) {
    h = add_value(h, static_cast<uint64_t>(grid.width));
    h = add_value(h, static_cast<uint64_t>(grid.height));
    h = add_value(h, static_cast<uint64_t>(grid.depth));
    h = add_array(h, grid.data);
    h = add_array(h, grid.material_type);
    return add_array(h, grid.cracks);
}

}  // namespace

uint64_t hash_grid(const sim::VoxelData& grid) {
    return add_grid(FNV_OFFSET, grid);
}

uint64_t hash_state(const sim::VoxelData& grid, const sim::SurfaceGraph& graph) {
    uint64_t h = add_grid(FNV_OFFSET, grid);
    // Every state array of the graph, in the order the graph declares them.
    h = add_array(h, graph.water);
    h = add_array(h, graph.moss);
    h = add_array(h, graph.moss_type);
    h = add_array(h, graph.sunlight);
    h = add_array(h, graph.sand);
    h = add_array(h, graph.cracks);
    h = add_array(h, graph.is_spring);
    h = add_array(h, graph.flow_vectors);
    h = add_array(h, graph.flow_rate);
    h = add_array(h, graph.moisture);
    h = add_array(h, graph.air_humidity);
    h = add_array(h, graph.pool_depth);
    h = add_array(h, graph.is_pool);
    h = add_array(h, graph.is_waterfall_lip);
    h = add_array(h, graph.waterfall_drop_dist);
    h = add_array(h, graph.waterfall_target_pos);
    return h;
}

}  // namespace verdantia::game
