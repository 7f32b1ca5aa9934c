/*
 * Stores the rock's channels as flat arrays that share one index, so a voxel has the same position
 * in density, material, cracks and humidity. The accessors go through `get_index`, whose −1 turns
 * a read outside the grid into a fixed default and a write into nothing. Callers can therefore
 * probe neighbours past the border without a bounds check of their own.
 */
#include "sim/terrain/voxel_data.hpp"

#include <algorithm>
#include <cmath>

namespace verdantia::sim {

VoxelData::VoxelData(int w, int h, int d)
    : width(std::max(w, 0)), height(std::max(h, 0)), depth(std::max(d, 0)) {
    // Negative sizes were clamped to 0 above, because they would convert to huge unsigned values
    // here.
    const size_t n = static_cast<size_t>(width) * height * depth;
    data.assign(n, -1.0f);
    material_type.assign(n, MATERIAL_ROCK);
    cracks.assign(n, 0);
    humidity.assign(n, 0);
}

float VoxelData::get_density(int x, int y, int z) const {
    const int i = get_index(x, y, z);
    return i < 0 ? -1.0f : data[i];
}

void VoxelData::set_density(int x, int y, int z, float value) {
    const int i = get_index(x, y, z);
    if (i >= 0) data[i] = value;
}

uint8_t VoxelData::get_material_type(int x, int y, int z) const {
    const int i = get_index(x, y, z);
    return i < 0 ? 0 : material_type[i];
}

void VoxelData::set_material_type(int x, int y, int z, uint8_t value) {
    const int i = get_index(x, y, z);
    if (i >= 0) material_type[i] = value;
}

uint8_t VoxelData::get_humidity(int x, int y, int z) const {
    const int i = get_index(x, y, z);
    return i < 0 ? 0 : humidity[i];
}

void VoxelData::set_humidity(int x, int y, int z, uint8_t value) {
    const int i = get_index(x, y, z);
    if (i >= 0) humidity[i] = value;
}

float VoxelData::get_crack(int x, int y, int z) const {
    const int i = get_index(x, y, z);
    return i < 0 ? 0.0f : static_cast<float>(cracks[i]) / 255.0f;
}

void VoxelData::set_crack(int x, int y, int z, float value) {
    const int i = get_index(x, y, z);
    if (i < 0) return;
    // NaN clamps to 0 rather than reaching the cast.
    const float scaled = std::isnan(value) ? 0.0f : std::clamp(value * 255.0f, 0.0f, 255.0f);
    // The cast truncates: 0.5 becomes 127.5, is stored as 127 and reads back as about 0.498.
    cracks[i] = static_cast<uint8_t>(scaled);
}

std::unique_ptr<VoxelData> VoxelData::clone() const {
    auto copy = std::make_unique<VoxelData>(width, height, depth);
    copy->data = data;
    copy->material_type = material_type;
    copy->cracks = cracks;
    return copy;
}

// Voxel i is centred on i × scale: at scale 0.25, x = 0.125 gives 0.5 and rounds to 1, while
// −0.125 rounds to −1.
glm::ivec3 voxel_of_local_point(const glm::vec3& p, float scale) {
    return {static_cast<int>(std::round(p.x / scale)), static_cast<int>(std::round(p.y / scale)),
            static_cast<int>(std::round(p.z / scale))};
}

}  // namespace verdantia::sim
