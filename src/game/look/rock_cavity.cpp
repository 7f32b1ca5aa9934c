#include "game/look/rock_cavity.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace verdantia::game {
namespace {

// 0 at or below 0, rising softly toward 1.
float soft_positive(float x) {
    const float v = std::tanh(std::max(x, 0.0f));
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

RockCavity rock_cavity(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals,
                       const std::vector<uint32_t>& indices, const RockCavitySettings& settings) {
    const size_t n = positions.size();
    RockCavity out{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    if (normals.size() != n || n == 0) return out;

    // Neighbours as offsets and ids, from the triangle sides (a side shared by two triangles lists its
    // ends twice, which weighs every neighbour alike and needs no de-duplication).
    const size_t triangles = indices.size() / 3;
    auto valid = [&](size_t t) { return indices[3 * t] < n && indices[3 * t + 1] < n && indices[3 * t + 2] < n; };
    std::vector<uint32_t> offsets(n + 1, 0);
    for (size_t t = 0; t < triangles; ++t) {
        if (!valid(t)) continue;
        for (int k = 0; k < 3; ++k) offsets[indices[3 * t + k] + 1] += 2;
    }
    for (size_t i = 0; i < n; ++i) offsets[i + 1] += offsets[i];
    std::vector<uint32_t> ids(offsets[n]);
    std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
    for (size_t t = 0; t < triangles; ++t) {
        if (!valid(t)) continue;
        const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        ids[fill[a]++] = b;
        ids[fill[a]++] = c;
        ids[fill[b]++] = c;
        ids[fill[b]++] = a;
        ids[fill[c]++] = a;
        ids[fill[c]++] = b;
    }

    std::vector<glm::vec3> smooth = positions;
    std::vector<glm::vec3> next(n);
    auto run_rounds = [&](int rounds) {
        for (int r = 0; r < rounds; ++r) {
            for (size_t i = 0; i < n; ++i) {
                const uint32_t begin = offsets[i], end = offsets[i + 1];
                glm::vec3 sum(0.0f);
                for (uint32_t e = begin; e < end; ++e) sum += smooth[ids[e]];
                next[i] = begin == end ? smooth[i] : sum / static_cast<float>(end - begin);
            }
            smooth.swap(next);
        }
    };
    const int fine_rounds = std::max(settings.fine_rounds, 1);
    const int broad_rounds = std::max(settings.broad_rounds, fine_rounds + 1);
    run_rounds(fine_rounds);
    std::vector<float> fine(n);
    for (size_t i = 0; i < n; ++i) fine[i] = glm::dot(normals[i], smooth[i] - positions[i]);
    run_rounds(broad_rounds - fine_rounds);
    const float share = static_cast<float>(fine_rounds) / static_cast<float>(broad_rounds);
    for (size_t i = 0; i < n; ++i) {
        if (offsets[i] == offsets[i + 1]) continue;
        const float broad = glm::dot(normals[i], smooth[i] - positions[i]);
        // On evenly curved stone the offset grows about linearly with the rounds: the fine offset less
        // the broad curvature's share of it is the crevice or edge alone.
        const float fine_alone = (fine[i] - broad * share) / settings.fine_scale;
        const float crevice = soft_positive(fine_alone);
        const float hollow = soft_positive((broad - settings.broad_rest) / settings.broad_scale);
        out.occlusion[i] = std::min(0.6f * crevice + 0.6f * hollow, 1.0f);
        out.edge[i] = soft_positive(-fine_alone);
    }
    return out;
}

}  // namespace verdantia::game
