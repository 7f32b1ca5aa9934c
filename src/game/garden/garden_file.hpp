#pragma once
// The garden file, "garden.dat": the whole living diorama, so that a garden closed today opens tomorrow
// as it was. It keeps the stone (density, material, cracks of the voxel grid), the position of every
// surface node and every state array of the graph by name, the springs, the lake memory, the open air's
// humidity, the speed of time, the sun's drift clock and the wall-clock time of the save. Node numbers
// are never relied on: the graph is rebuilt from the grid on load and the saved arrays are laid on it
// by position, as a re-mesh carries state over.
//
// Layout (all numbers little-endian):
//     [0, 8)    magic "VRDNGRDN"
//     [8, 12)   format version (GARDEN_FORMAT_VERSION)
//     [12, 16)  number of sections in the body
//     [16, 24)  size of the body once inflated, at most MAX_GARDEN_BODY_BYTES
//     [24, 32)  size of the compressed body, which is the rest of the file
//     [32, 36)  CRC-32 (zlib's) of bytes [0, 32)
//     [36, ..)  the body as one zstd frame
// The inflated body is a run of sections, each
//     u16 name length, the name (ASCII), u32 payload length, u32 CRC-32 of the payload, the payload
// with these names:
//     "grid"          u32 width, height, depth; N f32 densities, N material bytes, N crack bytes
//     "nodes"         u32 count; count × 3 f32 positions (rock-local)
//     "state/<name>"  one per state array: u8 kind (0 f32, 1 i32, 2 three f32), u32 count, the values
//     "springs"       u32 count; count × 3 f32 positions of the nodes that were springs
//     "lakes"         u32 count; count × (i32 basin key, f32 level)
//     "world"         f32 air humidity, f64 speed of time, f64 sun drift clock, i64 save time (Unix s)
// Sections of other names are skipped, so a later writer may add some within the same version.
//
// Only version 1 exists; a file of any other version is refused.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/terrain/surface_state.hpp"
#include "sim/terrain/voxel_data.hpp"
#include "sim/water/water_basin_solver.hpp"

namespace verdantia::game {

inline constexpr uint32_t GARDEN_FORMAT_VERSION = 1;
inline constexpr size_t GARDEN_HEADER_BYTES = 36;
/// A body that would inflate past this is refused before anything is inflated.
inline constexpr uint64_t MAX_GARDEN_BODY_BYTES = uint64_t{64} << 20;

/// One garden, as saved or as read back.
struct GardenSnapshot {
    /// The stone. Installed grids never change, so a snapshot may share the live one.
    std::shared_ptr<const sim::VoxelData> grid;
    /// Node positions of the graph the state was taken from, rock-local; the state arrays have one entry
    /// per position.
    std::vector<glm::vec3> positions;
    sim::SurfaceState state;
    /// Positions of the nodes that were springs.
    std::vector<glm::vec3> springs;
    sim::LakeMemory lake_memory;
    float ambient_humidity = 0.35f;
    double simulation_speed = 1.0;
    /// The sun's drift clock, seconds.
    double sun_time = 0.0;
    /// When it was saved: seconds since 1970-01-01 UTC.
    int64_t saved_at = 0;
};

/// The file's bytes for `garden`; empty when it has no grid or its state arrays do not match its
/// positions in length.
[[nodiscard]] std::vector<uint8_t> encode_garden(const GardenSnapshot& garden);

/// Reads a garden file's bytes into `out`. False, with `why` set to one line saying what is wrong (wrong
/// magic, unknown version, a CRC mismatch, cut short, a body that would inflate past 64 MiB, an array of
/// the wrong length, a missing section...), and `out` unspecified, when the file cannot be used. Values
/// that no solver could take are made safe: a non-finite density becomes air, a non-finite state value
/// its array's starting value, an unknown moss species none, the air humidity and speed their ranges.
[[nodiscard]] bool decode_garden(std::span<const uint8_t> bytes, GardenSnapshot& out, std::string& why);

}  // namespace verdantia::game
