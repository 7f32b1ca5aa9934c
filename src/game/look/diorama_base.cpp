#include "game/look/diorama_base.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace verdantia::game {
namespace {

struct ProfilePoint {
    float r;     // distance from the axis
    float y;     // height
    float nr;    // normal, outward part
    float ny;    // normal, up part
    float soil;  // vertex colour red
};

}  // namespace

engine::MeshData build_diorama_base(const DioramaBaseShape& in) {
    DioramaBaseShape s = in;
    s.radius = std::max(s.radius, 1.0f);
    s.thickness = std::max(s.thickness, 0.2f);
    s.lip = std::clamp(s.lip, 0.0f, std::min(s.radius, s.thickness) * 0.45f);
    s.chamfer = std::clamp(s.chamfer, 0.0f, std::min(s.radius, s.thickness) * 0.3f);
    s.segments = std::clamp(s.segments, 8, 1024);
    s.top_rings = std::clamp(s.top_rings, 1, 256);

    // The profile from the centre of the top, out over the lip, down the side and in under the bottom.
    // Where the surface folds sharply (side to chamfer to underside) a point is repeated with each
    // face's normal, so the fold stays crisp.
    std::vector<std::vector<ProfilePoint>> strips;
    std::vector<ProfilePoint> upper;
    const float flat = s.radius - s.lip;
    for (int i = 0; i <= s.top_rings; ++i) {
        // Rings closer together toward the rim, where the contact shading and the lip need them.
        const float t = static_cast<float>(i) / s.top_rings;
        upper.push_back({flat * std::sqrt(t), 0.0f, 0.0f, 1.0f, 1.0f});
    }
    constexpr int LIP_STEPS = 8;
    for (int i = 1; i <= LIP_STEPS; ++i) {
        const float a = 0.5f * std::numbers::pi_v<float> * static_cast<float>(i) / LIP_STEPS;
        upper.push_back({flat + s.lip * std::sin(a), -s.lip + s.lip * std::cos(a), std::sin(a), std::cos(a), 1.0f});
    }
    // The soil stops a little below the lip; the cut continues from there.
    const float soil_depth = s.lip + std::min(0.25f, s.thickness * 0.2f);
    upper.push_back({s.radius, -soil_depth, 1.0f, 0.0f, 1.0f});
    strips.push_back(upper);
    const float side_bottom = -s.thickness + s.chamfer;
    strips.push_back({{s.radius, -soil_depth, 1.0f, 0.0f, 0.0f}, {s.radius, side_bottom, 1.0f, 0.0f, 0.0f}});
    if (s.chamfer > 0.0f) {
        const float k = std::numbers::sqrt2_v<float> * 0.5f;
        strips.push_back({{s.radius, side_bottom, k, -k, 0.0f}, {s.radius - s.chamfer, -s.thickness, k, -k, 0.0f}});
    }
    strips.push_back(
        {{s.radius - s.chamfer, -s.thickness, 0.0f, -1.0f, 0.0f}, {0.0f, -s.thickness, 0.0f, -1.0f, 0.0f}});

    engine::MeshData m;
    for (const auto& strip : strips) {
        const auto base = static_cast<uint32_t>(m.positions.size());
        const auto columns = static_cast<uint32_t>(s.segments + 1);  // the seam is repeated for clean indexing
        for (const ProfilePoint& p : strip) {
            for (int k = 0; k <= s.segments; ++k) {
                const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / s.segments;
                const float c = std::cos(a), sn = std::sin(a);
                m.positions.push_back({p.r * c, p.y, p.r * sn});
                m.normals.push_back({p.nr * c, p.ny, p.nr * sn});
                m.colors.push_back({p.soil, 0.0f, 0.0f, 1.0f});
            }
        }
        for (uint32_t row = 0; row + 1 < strip.size(); ++row) {
            for (uint32_t k = 0; k < static_cast<uint32_t>(s.segments); ++k) {
                const uint32_t a = base + row * columns + k, b = a + 1;
                const uint32_t c = a + columns, d = c + 1;
                // The angle grows from +x toward +z and the profile runs outward, then down, then
                // inward: with that, (a, b, c) turns counter-clockwise seen from outside.
                m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
            }
        }
    }
    return m;
}

DioramaBaseParts split_diorama_base(const engine::MeshData& base) {
    DioramaBaseParts parts;
    const size_t vertices = base.positions.size();
    std::vector<uint32_t> soil_index(vertices, UINT32_MAX), cut_index(vertices, UINT32_MAX);
    const auto take = [&](engine::MeshData& into, std::vector<uint32_t>& index, uint32_t v) {
        if (index[v] == UINT32_MAX) {
            index[v] = static_cast<uint32_t>(into.positions.size());
            into.positions.push_back(base.positions[v]);
            if (v < base.normals.size()) into.normals.push_back(base.normals[v]);
            if (v < base.colors.size()) into.colors.push_back(base.colors[v]);
        }
        into.indices.push_back(index[v]);
    };
    const auto is_soil = [&](uint32_t v) { return v < base.colors.size() && base.colors[v].r >= 1.0f; };
    for (size_t t = 0; t + 2 < base.indices.size(); t += 3) {
        const uint32_t a = base.indices[t], b = base.indices[t + 1], c = base.indices[t + 2];
        if (a >= vertices || b >= vertices || c >= vertices) continue;
        const bool soil = is_soil(a) && is_soil(b) && is_soil(c);
        for (const uint32_t v : {a, b, c}) take(soil ? parts.soil : parts.cut, soil ? soil_index : cut_index, v);
    }
    parts.soil.winding = parts.cut.winding = base.winding;
    return parts;
}

}  // namespace verdantia::game
