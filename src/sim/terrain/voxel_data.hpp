#pragma once
// The solid model of the rock: a regular grid of signed densities (solid above 0, the surface at 0)
// with byte channels for material, crack weathering and air humidity.

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

namespace verdantia::sim {

class RandomStream;

inline constexpr uint8_t MATERIAL_ROCK = 0;
inline constexpr uint8_t MATERIAL_SAND = 1;

class VoxelData {
public:
    /// All channels are allocated with width × height × depth elements: density −1.0 (air), material
    /// rock, no cracks, no humidity. Voxel (x, y, z) has index x + width × (y + height × z).
    VoxelData(int width, int height, int depth);

    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<float> data;              // density; solid when > 0.0
    std::vector<uint8_t> material_type;   // MATERIAL_ROCK or MATERIAL_SAND
    std::vector<uint8_t> cracks;          // 0..255, read and written as a fraction 0..1
    std::vector<uint8_t> humidity;        // 0..255, written by the moisture solver

    [[nodiscard]] size_t voxel_count() const { return data.size(); }
    [[nodiscard]] bool in_bounds(int x, int y, int z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < width && y < height && z < depth;
    }
    /// The flat index, or −1 when any coordinate is outside the grid.
    [[nodiscard]] int get_index(int x, int y, int z) const {
        return in_bounds(x, y, z) ? x + width * (y + height * z) : -1;
    }

    /// Density, or −1.0 outside the grid. Writes outside the grid are ignored.
    [[nodiscard]] float get_density(int x, int y, int z) const;
    void set_density(int x, int y, int z, float value);
    /// Material byte, 0 outside. Writes outside are ignored.
    [[nodiscard]] uint8_t get_material_type(int x, int y, int z) const;
    void set_material_type(int x, int y, int z, uint8_t value);
    /// Air humidity byte, 0 outside. Writes outside are ignored.
    [[nodiscard]] uint8_t get_humidity(int x, int y, int z) const;
    void set_humidity(int x, int y, int z, uint8_t value);
    /// Crack fraction: the byte / 255.0, 0.0 outside.
    [[nodiscard]] float get_crack(int x, int y, int z) const;
    /// Stores trunc(clamp(value × 255, 0, 255)); ignored outside.
    void set_crack(int x, int y, int z, float value);

    /// A new grid of the same size with copies of density, material and cracks; humidity starts at 0.
    [[nodiscard]] std::unique_ptr<VoxelData> clone() const;

    /// Replaces the whole grid with a new landscape: blended primitive shapes, one or two cuts, noise,
    /// the border margins, then `prune_disconnected_components`. A negative wobbliness draws a random
    /// one in [0.2, 0.85]. Draws from `random` only (the landscape's stream). Radius is in voxels.
    void generate_composite_shape(RandomStream& random, float radius, float wobbliness = -1.0f);
    /// Turns every solid voxel that is not face-connected to the core of the rock into air (−1.0).
    void prune_disconnected_components();
};

/// The voxel that a rock-local point falls in: each coordinate / scale rounded half away from zero.
[[nodiscard]] glm::ivec3 voxel_of_local_point(const glm::vec3& p, float scale);

}  // namespace verdantia::sim
