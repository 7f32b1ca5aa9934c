#pragma once
// The save slot: the stone of the diorama (density, material and cracks of the voxel grid) in one file,
// "save_slot.dat", in a folder given at construction (the per-user data folder). For a grid of N voxels
// the file is three blocks in voxel index order with nothing before, between or after them:
//     [0, 4N)   density, N 32-bit IEEE floats, little-endian
//     [4N, 5N)  material, one byte per voxel
//     [5N, 6N)  cracks, one byte per voxel
// No header, size or version: the reader takes the size from the grid it loads into. Water, moss,
// springs and the surface graph are not stored. Main thread only; not for two threads at once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

class DioramaPersistence {
public:
    static constexpr const char* SAVE_SLOT_FILE_NAME = "save_slot.dat";
    /// `last_error` after a load found no slot at all.
    static constexpr std::string_view NO_SAVE_SLOT = "no save slot";

    /// The slot lives in `folder`, which `save_game` creates when it is missing. With an empty folder both
    /// operations fail.
    explicit DioramaPersistence(std::filesystem::path folder);

    /// Writes `grid` to the slot atomically: a temporary file beside it, flushed to disk and renamed over
    /// the slot, so a crash, a kill or a full disc leaves the old slot or the whole new one. False (the old
    /// slot as it was, no temporary file left) when any step fails; `last_error` then says why.
    [[nodiscard]] bool save_game(const sim::VoxelData& grid);
    /// Reads the slot into `grid` (see `decode_save_slot`); reads at most the 6N bytes it needs. False,
    /// with `grid` untouched, when the slot is missing, unreadable or shorter than its density block.
    [[nodiscard]] bool load_game(sim::VoxelData& grid);

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] std::filesystem::path slot_path() const { return folder_ / SAVE_SLOT_FILE_NAME; }
    /// The reason the last save or load failed ("" after a success); "no save slot" when none exists.
    [[nodiscard]] const std::string& last_error() const { return last_error_; }

private:
    std::filesystem::path folder_;
    std::string last_error_;
};

/// The slot's bytes for `grid`: 6N of them. Empty when the grid's channels disagree in length.
[[nodiscard]] std::vector<uint8_t> encode_save_slot(const sim::VoxelData& grid);

/// Loads slot bytes into `grid`, whose size says what N is. Unless all 4N density bytes are there it
/// returns false and changes nothing. Otherwise the density channel takes them, non-finite values (NaN,
/// ±infinity) becoming air (−1.0) so the mesher never sees them; the material channel takes the next N
/// bytes only if all of them are there, and the crack channel the N after those likewise; a channel whose
/// block is cut short keeps its values. Bytes past 6N are ignored.
[[nodiscard]] bool decode_save_slot(std::span<const uint8_t> bytes, sim::VoxelData& grid);

}  // namespace verdantia::game
