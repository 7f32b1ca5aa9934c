#include "game/moss/moss_detail.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace verdantia::game {
namespace {

constexpr size_t FLOATS = 16;
// The widest moss mesh spans about 0.33 units across at scale 1 (the sheet moss mat).
constexpr float TUFT_WIDTH = 0.3f;

}  // namespace

float moss_tuft_pixels(float scale, float distance, const MossDetail& detail) {
    return TUFT_WIDTH * scale * detail.pixels_per_unit / std::max(distance, 1e-3f);
}

MossDetailSplit split_moss_instances(const std::vector<float>& buffer, const glm::vec3& camera,
                                     const MossDetail& detail) {
    MossDetailSplit out;
    const size_t count = buffer.size() / FLOATS;
    const float near2 = detail.near_distance * detail.near_distance;
    for (size_t i = 0; i < count; ++i) {
        const float* f = buffer.data() + i * FLOATS;
        const glm::vec3 origin(f[3], f[7], f[11]);
        const glm::vec3 d = origin - camera;
        const float dist2 = glm::dot(d, d);
        std::vector<float>* into = &out.near;
        if (!(dist2 < near2)) {
            const float scale = glm::length(glm::vec3(f[0], f[4], f[8]));
            if (!(moss_tuft_pixels(scale, std::sqrt(dist2), detail) >= detail.min_pixels)) continue;
            into = &out.far;
        }
        into->insert(into->end(), f, f + FLOATS);
    }
    return out;
}

}  // namespace verdantia::game
