// The save slot's loader on arbitrary bytes, into grids of a few sizes: it loads exactly when the
// density block is whole, never leaves a non-finite density, keeps every finite one bit for bit, and
// takes a byte channel only from a whole block of its own.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "game/diorama/diorama_persistence.hpp"

namespace {

using verdantia::sim::VoxelData;

void require(bool ok) {
    if (!ok) std::abort();
}

void check(std::span<const uint8_t> bytes, int w, int h, int d) {
    VoxelData grid(w, h, d);
    for (size_t i = 0; i < grid.voxel_count(); ++i) {
        grid.data[i] = 0.5f + static_cast<float>(i);
        grid.material_type[i] = 7;
        grid.cracks[i] = 9;
    }
    const VoxelData before = grid;
    const size_t n = grid.voxel_count();
    const bool loaded = verdantia::game::decode_save_slot(bytes, grid);
    require(loaded == (bytes.size() >= 4 * n));
    if (!loaded) {
        require(std::memcmp(grid.data.data(), before.data.data(), 4 * n) == 0);
        require(grid.material_type == before.material_type && grid.cracks == before.cracks);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t stored = uint32_t{bytes[4 * i]} | (uint32_t{bytes[4 * i + 1]} << 8) |
                                (uint32_t{bytes[4 * i + 2]} << 16) | (uint32_t{bytes[4 * i + 3]} << 24);
        const float value = std::bit_cast<float>(stored);
        require(std::isfinite(grid.data[i]));
        require(std::isfinite(value) ? std::bit_cast<uint32_t>(grid.data[i]) == stored : grid.data[i] == -1.0f);
    }
    const bool material = bytes.size() >= 5 * n;
    const bool cracks = bytes.size() >= 6 * n;
    for (size_t i = 0; i < n; ++i) {
        require(grid.material_type[i] == (material ? bytes[4 * n + i] : 7));
        require(grid.cracks[i] == (cracks ? bytes[5 * n + i] : 9));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    check(bytes, 2, 2, 2);
    check(bytes, 3, 1, 5);
    check(bytes, 1, 1, 1);
    check(bytes, 0, 0, 0);
    return 0;
}
