/*
 * Turns one tick of water state into coloured line segments in two steps linked only by the marker
 * arrays. build walks the nodes and appends at most one marker for each, then a second pass
 * appends mist at the landing points, so a marker's index is not a node index. build_debug_lines
 * reads the parallel arrays back and skips the types whose layer is off, so switching a layer
 * needs no new build.
 */
#include "sim/water/water_debug_vectors.hpp"

#include <algorithm>
#include <glm/geometric.hpp>

namespace verdantia::sim {
namespace {

constexpr glm::vec3 MIST_OFFSETS[] = {{0.0f, 0.18f, 0.0f},   {0.18f, 0.45f, -0.12f}, {-0.2f, 0.7f, 0.15f},
                                      {0.1f, 1.05f, -0.08f}, {0.35f, 0.35f, 0.25f},  {-0.32f, 0.4f, -0.22f},
                                      {-0.12f, 1.3f, 0.1f}};

}  // namespace

WaterDebugVectors WaterDebugVectors::build(int count, std::span<const glm::vec3> positions,
                                           std::span<const float> flow_rate, std::span<const glm::vec3> flow_vectors,
                                           std::span<const int32_t> is_waterfall_lip, std::span<const int32_t> is_pool,
                                           std::span<const float> moisture, std::span<const int32_t> is_spring,
                                           std::span<const glm::vec3> waterfall_target_pos) {
    WaterDebugVectors d;
    const int n = std::max(count, 0);
    // Unless there is one entry per node, is_spring is never indexed and springs fall through to
    // the other tests.
    const bool springs = is_spring.size() == static_cast<size_t>(n);
    const auto add = [&d](const glm::vec3& p, const glm::vec3& v, int32_t type) {
        d.debug_flow_positions.push_back(p);
        d.debug_flow_vectors.push_back(v);
        d.debug_flow_types.push_back(type);
    };
    for (int i = 0; i < n; ++i) {
        const bool pool = is_pool[i] != 0, lip = is_waterfall_lip[i] != 0;
        const float flow = flow_rate[i];
        if (springs && is_spring[i] > 0 && !pool)
            add(positions[i], {0.0f, 0.35f, 0.0f}, TYPE_SPRING);
        else if (pool)
            add(positions[i], {0.0f, 0.15f, 0.0f}, TYPE_POOL);
        else if (flow > 0.08f && !lip)
            add(positions[i], flow_vectors[i], TYPE_STREAM);
        else if (lip && flow > 0.05f)
            add(positions[i], {0.0f, -0.8f, 0.0f}, TYPE_WATERFALL);
        else if (moisture[i] > 0.15f && flow <= 0.08f)
            add(positions[i], {0.0f, 0.18f, 0.0f}, TYPE_MOISTURE);
    }
    if (waterfall_target_pos.size() == static_cast<size_t>(n)) {
        for (int i = 0; i < n; ++i) {
            // Only lip and flow count here, so a lip that is also a pool node has its pool marker
            // and still gets mist.
            if (is_waterfall_lip[i] == 0 || !(flow_rate[i] > 0.05f)) continue;
            // The sideways part of the vector follows the offset, so mist leans away from the
            // landing; {0, 0.18, 0} gives a vertical vector of 0.3.
            for (const glm::vec3& o : MIST_OFFSETS)
                add(waterfall_target_pos[i] + o, {0.45f * o.x, 0.3f, 0.45f * o.z}, TYPE_MIST);
        }
    }
    return d;
}

DebugLines build_debug_lines(std::span<const glm::vec3> positions, std::span<const glm::vec3> vectors,
                             std::span<const int32_t> types, const WaterDebugLayers& layers) {
    DebugLines lines;
    const size_t n = std::min({positions.size(), vectors.size(), types.size()});
    const auto segment = [&lines](const glm::vec3& a, const glm::vec3& b, const glm::vec4& c) {
        lines.vertices.push_back(a);
        lines.vertices.push_back(b);
        lines.colors.push_back(c);
        lines.colors.push_back(c);
    };
    for (size_t k = 0; k < n; ++k) {
        const int32_t type = types[k];
        // The range test must come first, because type indexes both layers and COLORS.
        if (type < 0 || type >= WaterDebugVectors::TYPE_COUNT || !layers[type]) continue;
        const glm::vec4 colour = WaterDebugVectors::COLORS[type];
        const glm::vec3 s = positions[k], v = vectors[k];
        const float length = glm::length(v);
        const glm::vec3 dir = length > 0.001f ? v / length : glm::vec3(0.0f, -1.0f, 0.0f);
        // A stream of flow 1 is drawn 0.4 long; above a flow of 2.125 the line stays at 0.85.
        const glm::vec3 e = s + dir * std::clamp(0.4f * length, 0.12f, 0.85f);
        segment(s, e, colour);
        if (type == WaterDebugVectors::TYPE_STREAM) {
            glm::vec3 side = glm::cross(dir, glm::vec3(0.0f, 1.0f, 0.0f));
            // Close to the vertical the cross product with up is almost zero and cannot be
            // normalized reliably, so the x axis replaces it. A zero vector, drawn straight down,
            // also ends up here.
            if (glm::dot(side, side) < 0.0001f) side = glm::cross(dir, glm::vec3(1.0f, 0.0f, 0.0f));
            side = glm::normalize(side) * 0.04f;
            segment(e - side, e + side, colour);
        } else if (type == WaterDebugVectors::TYPE_SPRING) {
            segment(e - glm::vec3(0.05f, 0.0f, 0.0f), e + glm::vec3(0.05f, 0.0f, 0.0f), colour);
            segment(e + glm::vec3(0.0f, 0.0f, 0.05f), e + glm::vec3(0.0f, 0.0f, -0.05f), colour);
        }
    }
    return lines;
}

}  // namespace verdantia::sim
