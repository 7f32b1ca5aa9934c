#include "game/moss/moss_detail.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>
#include <utility>

namespace verdantia::game {
namespace {

constexpr size_t FLOATS = 16;
// The widest moss mesh spans about 0.33 units across at scale 1 (the sheet moss mat).
constexpr float TUFT_WIDTH = 0.3f;
// Side tufts are at most 0.86 of their main tuft's size and lie within 0.115 of it.
constexpr float SIDE_SHARE = 0.9f;
constexpr float SIDE_REACH = 0.12f;
constexpr float MAX_GROWTH = 1.5f;

// The tuft's up axis points away from `d` (camera to origin, of length `dist`) by more than the cosine.
bool faces_away(const float* f, const glm::vec3& d, float dist, float cosine) {
    const glm::vec3 up(f[1], f[5], f[9]);
    const float up_length = glm::length(up);
    return up_length > 0.0f && glm::dot(up, d) > cosine * up_length * dist;
}

}  // namespace

float moss_tuft_pixels(float scale, float distance, const MossDetail& detail) {
    return TUFT_WIDTH * scale * detail.pixels_per_unit / std::max(distance, 1e-3f);
}

MossDetailSplit split_moss_instances(const std::vector<float>& buffer, const glm::vec3& camera,
                                     const MossDetail& detail) {
    MossDetailSplit out;
    const size_t count = buffer.size() / FLOATS;
    const float mid_reach = std::max(detail.near_distance, detail.mid_distance);
    const float near2 = detail.near_distance * detail.near_distance, mid2 = mid_reach * mid_reach;
    // Tufts within reach of the middle level, nearest first; of those within `near_distance` the first
    // `max_near` are near.
    std::vector<std::pair<float, size_t>> within;
    for (size_t i = 0; i < count; ++i) {
        const float* f = buffer.data() + i * FLOATS;
        const glm::vec3 d = glm::vec3(f[3], f[7], f[11]) - camera;
        const float dist2 = glm::dot(d, d);
        if (dist2 < mid2) within.emplace_back(dist2, i);
    }
    std::sort(within.begin(), within.end());
    const size_t max_near = static_cast<size_t>(std::max(0, detail.max_near));
    std::vector<uint8_t> is_close(count, 0);
    size_t near_count = 0;
    for (const auto& [dist2, i] : within) {
        const float* f = buffer.data() + i * FLOATS;
        is_close[i] = 1;
        // A tuft on stone facing away from the camera is behind the rock, as a far one is; it takes no
        // place among the near ones.
        const glm::vec3 d = glm::vec3(f[3], f[7], f[11]) - camera;
        if (faces_away(f, d, std::sqrt(dist2), detail.away_cosine)) continue;
        const bool near = near_count < max_near && dist2 < near2;
        near_count += near ? 1 : 0;
        std::vector<float>& part = near ? out.near : out.mid;
        part.insert(part.end(), f, f + FLOATS);
    }
    // The far tuft that side tufts may still join: its place in `far`, origin, colour, axis length and
    // the area of the tufts it stands for.
    size_t main_at = SIZE_MAX, main_source = 0;
    glm::vec3 main_origin(0.0f);
    glm::vec4 main_color(0.0f);
    float main_scale = 0.0f, main_area = 0.0f;
    std::vector<std::pair<float, size_t>> far_dist2;  // each far tuft's distance² and place in `far`
    for (size_t i = 0; i < count; ++i) {
        const float* f = buffer.data() + i * FLOATS;
        const glm::vec3 origin(f[3], f[7], f[11]);
        const glm::vec4 color(f[12], f[13], f[14], f[15]);
        const glm::vec3 d = origin - camera;
        const float dist2 = glm::dot(d, d);
        if (is_close[i]) {
            main_at = SIZE_MAX;
            continue;
        }
        const float scale = glm::length(glm::vec3(f[0], f[4], f[8]));
        // A node's side tufts follow its main tuft with the same colour, smaller and close by: far away
        // the main tuft grows by their area instead of drawing them.
        if (main_at != SIZE_MAX && color == main_color && scale < SIDE_SHARE * main_scale &&
            glm::distance(origin, main_origin) < SIDE_REACH) {
            main_area += scale * scale;
            const float grow = std::min(MAX_GROWTH, std::sqrt(main_area) / main_scale);
            float* m = out.far.data() + main_at;
            for (int row = 0; row < 3; ++row)
                for (int axis = 0; axis < 3; ++axis) m[row * 4 + axis] = buffer[main_source + row * 4 + axis] * grow;
            continue;
        }
        main_at = SIZE_MAX;
        const float dist = std::sqrt(dist2);
        if (!(moss_tuft_pixels(scale, dist, detail) >= detail.min_pixels)) continue;
        // A far tuft on stone that faces away from the camera is behind the rock.
        if (faces_away(f, d, dist, detail.away_cosine)) continue;
        main_at = out.far.size();
        main_source = i * FLOATS;
        main_origin = origin;
        main_color = color;
        main_scale = scale;
        main_area = scale * scale;
        out.far.insert(out.far.end(), f, f + FLOATS);
        far_dist2.emplace_back(dist2, far_dist2.size());
    }
    // Far tufts nearest first as well: the stand-ins overlap, and those behind are then mostly not shaded.
    std::sort(far_dist2.begin(), far_dist2.end());
    std::vector<float> far(out.far.size());
    for (size_t k = 0; k < far_dist2.size(); ++k)
        std::copy_n(out.far.begin() + static_cast<std::ptrdiff_t>(far_dist2[k].second * FLOATS), FLOATS,
                    far.begin() + static_cast<std::ptrdiff_t>(k * FLOATS));
    out.far = std::move(far);
    return out;
}

}  // namespace verdantia::game
