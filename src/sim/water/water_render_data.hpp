#pragma once
// The water's render data of one tick: one curved sheet per active waterfall, six splash puffs under each
// tall one, and the water texture that carries every node's flow, moisture, pool depth and air humidity
// to the rock material (texel t for node t, the rock mesh's vertex t).

#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <span>
#include <vector>

namespace verdantia::sim {

/// Instance buffers hold 16 floats an instance: the rows of the 3 × 4 matrix whose columns are the
/// mesh's x, y, z axes X, Y, Z and its origin O (X.x Y.x Z.x O.x, X.y Y.y Z.y O.y, X.z Y.z Z.z O.z),
/// then the RGBA colour.
inline constexpr int INSTANCE_FLOATS = 16;
/// Appends one instance in that layout.
void append_instance(std::vector<float>& buffer, const glm::vec3& x, const glm::vec3& y, const glm::vec3& z,
                     const glm::vec3& origin, const glm::vec4& colour);

/// One sounding waterfall: where its lip is (rock-local), how far it drops and how much goes over it.
struct FallSoundData {
    glm::vec3 lip{0.0f};
    float drop = 0.0f;  // scene units, lip to landing
    float flow = 0.0f;  // spring units
};

/// What the garden's sound hears of the same tick's water; none of it is drawn.
struct WaterSoundData {
    /// Flow summed over every node a stream runs through (flow above ACTIVE_LIP_MIN_FLOW): spring units
    /// times nodes, so it grows with the streams' flow and with their length.
    float stream_flow = 0.0f;
    /// Air humidity over the nodes, 0..1: its mean, and its least (the open air, far from any water).
    float air_humidity_mean = 0.0f;
    float air_humidity_min = 0.0f;
    /// One per waterfall sheet, in the sheets' order.
    std::vector<FallSoundData> falls;
};

/// What the frame update uploads: the waterfall and splash instance sets and the texture bytes, and what
/// the sound hears.
struct WaterRenderData {
    std::vector<float> waterfall_buffer;
    int32_t waterfall_count = 0;  // waterfall_buffer.size() / 16
    std::vector<float> splash_buffer;
    int32_t splash_count = 0;          // splash_buffer.size() / 16
    std::vector<uint8_t> water_bytes;  // WATER_TEX_SIZE² texels × RGBA
    WaterSoundData sound;

    static constexpr int WATER_TEX_SIZE = 128;
    static constexpr size_t WATER_TEX_BYTES = size_t{WATER_TEX_SIZE} * WATER_TEX_SIZE * 4;
    static constexpr float ACTIVE_LIP_MIN_FLOW = 0.05f;
    static constexpr float SPLASH_MIN_DROP = 0.35f;
    static constexpr float MIN_SHEET_HEIGHT = 0.25f;
    static constexpr float SHEET_DEPTH = 0.4f;
    static constexpr glm::vec4 SHEET_COLOUR{0.75f, 0.9f, 1.0f, 0.85f};

    /// Width scale of a sheet for flow rate `f`: 0.35 + 0.45 f, clamped to 0.35..1.2.
    [[nodiscard]] static float sheet_width(float flow_rate);

    /// Builds the render data from a tick's per-node arrays (each with at least `count` entries).
    /// Texel t (t below min(count, 128²)) holds flow × 255, moisture × 255, pool depth × 500 and air
    /// humidity × 255, each clamped to 0..255 and truncated; other texels are zero. `sound` is filled from
    /// the same arrays.
    [[nodiscard]] static WaterRenderData build(int count, std::span<const glm::vec3> positions,
                                               std::span<const int32_t> is_waterfall_lip,
                                               std::span<const float> flow_rate,
                                               std::span<const glm::vec3> waterfall_target_pos,
                                               std::span<const float> moisture, std::span<const float> pool_depth,
                                               std::span<const float> air_humidity);
};

}  // namespace verdantia::sim
