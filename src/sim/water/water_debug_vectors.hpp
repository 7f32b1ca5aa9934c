#pragma once
// The water state as coloured line markers for the developer, in six layers: streams, waterfalls,
// moisture, mist, pools and springs. `build` classifies the nodes of one tick into markers; `build_lines`
// turns markers into line segments for the layers that are on, ready for a line mesh.

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <span>
#include <vector>

namespace verdantia::sim {

struct WaterDebugVectors {
    static constexpr int32_t TYPE_STREAM = 0;
    static constexpr int32_t TYPE_WATERFALL = 1;
    static constexpr int32_t TYPE_MOISTURE = 2;
    static constexpr int32_t TYPE_MIST = 3;
    static constexpr int32_t TYPE_POOL = 4;
    static constexpr int32_t TYPE_SPRING = 5;
    static constexpr int TYPE_COUNT = 6;
    static constexpr glm::vec4 COLOR_STREAM{1.0f, 0.15f, 0.15f, 0.95f};
    static constexpr glm::vec4 COLOR_WATERFALL{0.1f, 0.95f, 1.0f, 0.95f};
    static constexpr glm::vec4 COLOR_MOISTURE{1.0f, 0.75f, 0.1f, 0.85f};
    static constexpr glm::vec4 COLOR_MIST{0.92f, 0.35f, 1.0f, 0.85f};
    static constexpr glm::vec4 COLOR_POOL{0.2f, 0.6f, 1.0f, 0.95f};
    static constexpr glm::vec4 COLOR_SPRING{0.15f, 0.95f, 0.4f, 0.95f};
    /// Colour of each type, indexed by type.
    static constexpr std::array<glm::vec4, TYPE_COUNT> COLORS{COLOR_STREAM, COLOR_WATERFALL, COLOR_MOISTURE,
                                                              COLOR_MIST,   COLOR_POOL,      COLOR_SPRING};

    // Markers, three parallel arrays.
    std::vector<glm::vec3> debug_flow_positions;
    std::vector<glm::vec3> debug_flow_vectors;
    std::vector<int32_t> debug_flow_types;

    /// The markers of one tick. Node by node, the first that applies of: spring (not a pool node; only
    /// when `is_spring` has `count` entries), pool, stream (flow above 0.08, not a lip), waterfall (a lip
    /// with flow above 0.05), moisture (above 0.15, flow at most 0.08, not a pool node). Then, when
    /// `waterfall_target_pos` has `count` entries, seven mist markers around each active lip's landing.
    /// The other arrays have at least `count` entries.
    [[nodiscard]] static WaterDebugVectors build(int count, std::span<const glm::vec3> positions,
                                                 std::span<const float> flow_rate,
                                                 std::span<const glm::vec3> flow_vectors,
                                                 std::span<const int32_t> is_waterfall_lip,
                                                 std::span<const int32_t> is_pool, std::span<const float> moisture,
                                                 std::span<const int32_t> is_spring,
                                                 std::span<const glm::vec3> waterfall_target_pos);
};

/// Which marker types are drawn, indexed by type (streams, waterfalls, moisture, mist, pools, springs).
using WaterDebugLayers = std::array<bool, WaterDebugVectors::TYPE_COUNT>;

/// Line segments: vertices in pairs, one colour per vertex.
struct DebugLines {
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec4> colors;
};

/// The segments of the markers whose type is in 0..5 and whose layer is on. A marker at S with vector v
/// runs from S along v / |v| (or straight down when |v| is 0.001 or less) for 0.4 |v| clamped to
/// 0.12..0.85; a stream adds a crossbar of half-width 0.04 at its end, a spring a cross of 0.05.
[[nodiscard]] DebugLines build_debug_lines(std::span<const glm::vec3> positions, std::span<const glm::vec3> vectors,
                                           std::span<const int32_t> types, const WaterDebugLayers& layers);

}  // namespace verdantia::sim
