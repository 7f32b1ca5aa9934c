/*
 * Turns a voxel grid into slot bytes and back, and moves those bytes to and from disk. Saving
 * builds the whole slot in memory before the file is touched; loading reads a bounded prefix and
 * checks its length before the first write to the grid. Both clear last_error_ at the start, so it
 * speaks of the latest call only.
 */
#include "game/diorama/diorama_persistence.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "engine/core/atomic_file.hpp"
#include "engine/core/read_file.hpp"

namespace verdantia::game {
namespace {

constexpr float AIR_DENSITY = -1.0f;
// A slot with no folder would land in whatever folder the program was started from.
constexpr const char* NO_FOLDER = "no data folder is set";

// Encoding and decoding copy n bytes per channel, so a shorter channel would be overrun.
bool channels_agree(const sim::VoxelData& grid) {
    const size_t n = grid.voxel_count();
    return grid.material_type.size() == n && grid.cracks.size() == n;
}

// Byte order spelled out, so the file is the same on every host; compilers turn these into plain loads
// and stores on little-endian machines.
void put_le32(uint8_t* out, uint32_t v) {
    // Lowest byte first: 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

// Each byte is widened before its shift; left as uint8_t it would become a signed int, and << 24
// could reach the sign bit.
uint32_t get_le32(const uint8_t* in) {
    return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

}  // namespace

std::vector<uint8_t> encode_save_slot(const sim::VoxelData& grid) {
    if (!channels_agree(grid)) return {};
    const size_t n = grid.voxel_count();
    std::vector<uint8_t> bytes(6 * n);
    uint8_t* out = bytes.data();
    for (size_t i = 0; i < n; ++i) put_le32(out + 4 * i, std::bit_cast<uint32_t>(grid.data[i]));
    std::copy(grid.material_type.begin(), grid.material_type.end(), out + 4 * n);
    std::copy(grid.cracks.begin(), grid.cracks.end(), out + 5 * n);
    return bytes;
}

bool decode_save_slot(std::span<const uint8_t> bytes, sim::VoxelData& grid) {
    if (!channels_agree(grid)) return false;
    const size_t n = grid.voxel_count();
    // For 1000 voxels, 3999 bytes are refused here, while 5500 fill density and material and leave
    // the cracks alone.
    if (bytes.size() < 4 * n) return false;
    const uint8_t* in = bytes.data();
    for (size_t i = 0; i < n; ++i) {
        const float d = std::bit_cast<float>(get_le32(in + 4 * i));
        grid.data[i] = std::isfinite(d) ? d : AIR_DENSITY;
    }
    if (bytes.size() >= 5 * n) std::copy_n(in + 4 * n, n, grid.material_type.begin());
    if (bytes.size() >= 6 * n) std::copy_n(in + 5 * n, n, grid.cracks.begin());
    return true;
}

DioramaPersistence::DioramaPersistence(std::filesystem::path folder) : folder_(std::move(folder)) {}

bool DioramaPersistence::save_game(const sim::VoxelData& grid) {
    last_error_.clear();
    if (folder_.empty()) {
        last_error_ = NO_FOLDER;
        return false;
    }
    const std::vector<uint8_t> bytes = encode_save_slot(grid);
    // A grid of no voxels also encodes to nothing, so only the voxel count tells that from a
    // channel mismatch.
    if (bytes.empty() && grid.voxel_count() > 0) {
        last_error_ = "the grid's channels differ in length";
        return false;
    }
    return engine::write_file_atomically(slot_path(), bytes, &last_error_);
}

bool DioramaPersistence::load_game(sim::VoxelData& grid) {
    last_error_.clear();
    if (folder_.empty()) {
        last_error_ = NO_FOLDER;
        return false;
    }
    // Only the three blocks are read; whatever follows them is ignored.
    std::vector<uint8_t> bytes;
    switch (engine::read_file_prefix(slot_path(), 6 * grid.voxel_count(), bytes, &last_error_)) {
        case engine::ReadStatus::Missing:
            // Replaces the reader's text with the fixed one callers can compare against; a failed
            // read keeps the reader's own reason.
            last_error_ = NO_SAVE_SLOT;
            return false;
        case engine::ReadStatus::Failed:
            return false;
        case engine::ReadStatus::Read:
            break;
    }
    const size_t got = bytes.size();
    // Decoding fails for two reasons but returns only false, so the channels are tested again to
    // pick the message.
    if (!decode_save_slot(bytes, grid)) {
        last_error_ = channels_agree(grid) ? fmt::format("the slot holds {} bytes, fewer than the {} of its densities",
                                                         got, 4 * grid.voxel_count())
                                           : "the grid's channels differ in length";
        return false;
    }
    return true;
}

}  // namespace verdantia::game
