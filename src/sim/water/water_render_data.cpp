/*
 * Turns one tick's finished per-node water arrays into instance buffers, sound figures and texture
 * bytes, keeping nothing between calls. `build` goes over the nodes three times. The first pass
 * emits a sheet and a sound entry for each flowing lip, plus puffs where the fall is tall enough,
 * the second sums flow and air for the sound, and the third packs texels.
 */
#include "sim/water/water_render_data.hpp"

#include <algorithm>

namespace verdantia::sim {
namespace {

// Offsets are from the landing point. Width follows the sheet, so a stronger fall makes broader
// puffs, while height and alpha stay as listed.
struct Puff {
    glm::vec3 offset;
    float width;   // × the sheet's width scale, on x and z
    float height;  // y scale
    float alpha;
};
// Rising and widening, fading as they rise; two low ones to the sides.
constexpr Puff PUFFS[] = {
    {{0.0f, 0.08f, 0.0f}, 1.1f, 0.35f, 0.5f},     {{0.08f, 0.32f, -0.05f}, 1.4f, 0.55f, 0.38f},
    {{-0.12f, 0.65f, 0.08f}, 1.7f, 0.75f, 0.28f}, {{0.06f, 1.05f, -0.08f}, 2.1f, 0.95f, 0.18f},
    {{0.32f, 0.25f, 0.22f}, 1.15f, 0.45f, 0.3f},  {{-0.3f, 0.3f, -0.2f}, 1.15f, 0.45f, 0.3f},
};

// Clamping comes before the cast because converting an out-of-range float to a byte is undefined.
// The cast truncates: 127.5 becomes 127.
uint8_t texel_byte(float value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

}  // namespace

// The axes are interleaved by component, so every fourth float of the first twelve belongs to the
// origin.
void append_instance(std::vector<float>& b, const glm::vec3& x, const glm::vec3& y, const glm::vec3& z,
                     const glm::vec3& o, const glm::vec4& c) {
    b.insert(b.end(), {x.x, y.x, z.x, o.x, x.y, y.y, z.y, o.y, x.z, y.z, z.z, o.z, c.r, c.g, c.b, c.a});
}

// A flow of 1 gives 0.8; the upper limit is reached at a flow of about 1.89.
float WaterRenderData::sheet_width(float flow_rate) {
    return std::clamp(0.35f + 0.45f * flow_rate, 0.35f, 1.2f);
}

WaterRenderData WaterRenderData::build(int count, std::span<const glm::vec3> positions,
                                       std::span<const int32_t> is_waterfall_lip, std::span<const float> flow_rate,
                                       std::span<const glm::vec3> waterfall_target_pos, std::span<const float> moisture,
                                       std::span<const float> pool_depth, std::span<const float> air_humidity) {
    WaterRenderData d;
    const int n = std::max(count, 0);
    for (int i = 0; i < n; ++i) {
        // Written as a negated comparison so that a NaN flow is skipped too.
        if (is_waterfall_lip[i] == 0 || !(flow_rate[i] > ACTIVE_LIP_MIN_FLOW)) continue;
        const glm::vec3 p = positions[i], t = waterfall_target_pos[i];
        const float drop = p.y - t.y;
        const float w = sheet_width(flow_rate[i]);
        // The sheet mesh hangs 1.02 units down from its origin, so the height scale spans lip to landing.
        append_instance(d.waterfall_buffer, {w, 0, 0}, {0, std::max(MIN_SHEET_HEIGHT, drop), 0}, {0, 0, SHEET_DEPTH}, p,
                        SHEET_COLOUR);
        // A landing above its lip gives a negative drop, which is heard as 0 while the sheet keeps
        // its least height.
        d.sound.falls.push_back({p, std::max(drop, 0.0f), flow_rate[i]});
        // Tested only after the sheet and sound are added, so a short fall still has both and
        // lacks only its puffs.
        if (!(drop > SPLASH_MIN_DROP)) continue;
        for (const Puff& puff : PUFFS)
            append_instance(d.splash_buffer, {puff.width * w, 0, 0}, {0, puff.height, 0}, {0, 0, puff.width * w},
                            t + puff.offset, {0.92f, 0.96f, 1.0f, puff.alpha});
    }
    d.waterfall_count = static_cast<int32_t>(d.waterfall_buffer.size() / INSTANCE_FLOATS);
    d.splash_count = static_cast<int32_t>(d.splash_buffer.size() / INSTANCE_FLOATS);

    WaterSoundData& heard = d.sound;
    double stream_flow = 0.0, air = 0.0;
    // Starts at the top of the 0..1 range so that any node can lower it; without nodes it reports
    // 0.
    float least_air = n > 0 ? 1.0f : 0.0f;
    for (int i = 0; i < n; ++i) {
        if (flow_rate[i] > ACTIVE_LIP_MIN_FLOW) stream_flow += flow_rate[i];
        air += air_humidity[i];
        least_air = std::min(least_air, air_humidity[i]);
    }
    heard.stream_flow = static_cast<float>(stream_flow);
    heard.air_humidity_mean = n > 0 ? static_cast<float>(air / n) : 0.0f;
    heard.air_humidity_min = least_air;

    d.water_bytes.assign(WATER_TEX_BYTES, 0);
    // Nodes past the last texel are left out of the texture but still count in the sums above.
    const int texels = std::min(n, WATER_TEX_SIZE * WATER_TEX_SIZE);
    for (int t = 0; t < texels; ++t) {
        uint8_t* px = d.water_bytes.data() + 4 * static_cast<size_t>(t);
        px[0] = texel_byte(flow_rate[t] * 255.0f);
        px[1] = texel_byte(moisture[t] * 255.0f);
        // Depth saturates at 0.51, since 0.51 × 500 = 255.
        px[2] = texel_byte(pool_depth[t] * 500.0f);
        px[3] = texel_byte(air_humidity[t] * 255.0f);
    }
    return d;
}

}  // namespace verdantia::sim
