#include "sim/water/water_moisture_field.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "sim/core/rounding.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {
namespace {

constexpr int NO_HOP = 999;

// The air field over the grid's cells, at `base` wherever no stamp raised it: a stamp raises a cell to
// base + amount (clamped to a byte) unless it stands higher already.
struct AirField {
    const VoxelData& grid;
    std::vector<uint8_t>& raised_to;  // 0 where nothing raised the cell
    std::vector<int32_t>& raised;     // the cells not at 0
    int base;

    void stamp(glm::ivec3 c, int amount) {
        const int index = grid.get_index(c.x, c.y, c.z);
        if (index < 0) return;
        const auto value = static_cast<uint8_t>(std::clamp(base + amount, 0, 255));
        if (!(value > raised_to[index])) return;
        if (raised_to[index] == 0) raised.push_back(index);
        raised_to[index] = value;
    }
    [[nodiscard]] uint8_t at(glm::ivec3 c) const {
        const int index = grid.get_index(c.x, c.y, c.z);
        return index < 0 ? 0 : std::max(static_cast<uint8_t>(base), raised_to[index]);
    }
};

// Nodes within `radius` (strictly) of `centre`, ascending.
void nodes_near(const WaterGraphView& g, const glm::vec3& centre, float radius, std::vector<int32_t>& out) {
    out.clear();
    const float r2 = radius * radius;
    const auto consider = [&](int32_t j) {
        if (j < g.count) {
            const glm::vec3 d = g.positions[j] - centre;
            if (glm::dot(d, d) < r2) out.push_back(j);
        }
    };
    if (g.spatial_grid) {
        const float cell = g.spatial_grid->cell_size();
        g.spatial_grid->for_each_in_cells(SpatialGrid::cell_of(centre - glm::vec3(radius), cell),
                                          SpatialGrid::cell_of(centre + glm::vec3(radius), cell), consider);
        std::sort(out.begin(), out.end());
    } else {
        for (int32_t j = 0; j < g.count; ++j) consider(j);
    }
}

}  // namespace

MoistureResult WaterMoistureField::solve_moisture_fields(const WaterGraphView& g, const MoistureInputs& in) {
    const auto n = static_cast<size_t>(std::max(g.count, 0));
    MoistureResult r{std::vector<float>(n), std::vector<float>(n)};
    WaterMoistureField().solve(g, in, r.moisture, r.air_humidity);
    return r;
}

void WaterMoistureField::solve(const WaterGraphView& g, const MoistureInputs& in, std::span<float> moisture,
                               std::span<float> air_humidity) {
    const int n = std::max(g.count, 0);
    const auto nodes = static_cast<size_t>(n);
    const auto has = [n](auto span) { return span.size() == static_cast<size_t>(n); };
    const bool use_moss = has(in.moss), use_crevice = g.has_crevice(), use_sun = has(in.sunlight);
    now_.assign(nodes, 0.0f);
    std::fill_n(air_humidity.begin(), nodes, in.ambient_humidity);
    std::vector<float>& m = now_;
    hop_.assign(nodes, NO_HOP);
    std::vector<int32_t>&hop = hop_, &frontier = frontier_;
    frontier.clear();
    frontier.reserve(nodes);

    const auto active_lip = [&](int32_t i) { return in.is_waterfall_lip[i] != 0 && in.flow_rate[i] > SOURCE_MIN_FLOW; };

    // Water and moss.
    for (int32_t i = 0; i < n; ++i) {
        if (in.flow_rate[i] > SOURCE_MIN_FLOW || in.is_pool[i] != 0) {
            m[i] = 1.0f;
            hop[i] = 0;
            frontier.push_back(i);
        } else if (use_moss && in.moss[i] > 10.0f) {
            m[i] = 0.65f * std::min(1.0f, (in.moss[i] - 10.0f) / 120.0f);
            hop[i] = 1;
            frontier.push_back(i);
        }
    }

    // Waterfall spray around each landing point.
    std::vector<int32_t>& near = near_;
    for (int32_t lip = 0; lip < n; ++lip) {
        if (!active_lip(lip)) continue;
        const glm::vec3 t = in.waterfall_target_pos[lip];
        nodes_near(g, t, SPRAY_RADIUS, near);
        for (const int32_t j : near) {
            const float spray = (1.0f - glm::distance(g.positions[j], t) / SPRAY_RADIUS) * 0.75f;
            if (!(spray > m[j])) continue;
            m[j] = spray;
            if (hop[j] == NO_HOP) {
                hop[j] = 1;
                frontier.push_back(j);
            }
        }
    }

    // Capillary spread, in the order nodes joined the frontier.
    for (size_t k = 0; k < frontier.size(); ++k) {
        const int32_t u = frontier[k];
        const int h = hop[u];
        if (h >= CAPILLARY_MAX_HOPS) continue;
        const float mu = m[u];
        for (const int32_t v : g.neighbours(u)) {
            if (v < 0 || v >= n || !(hop[v] > h + 1)) continue;
            if (glm::distance(g.positions[u], g.positions[v]) > CAPILLARY_MAX_EDGE) continue;
            float factor = CAPILLARY_FALLOFF;
            if (use_moss) factor *= 1.0f + 1.3f * in.moss[v] / 255.0f;
            if (use_crevice) factor *= 1.0f + 0.6f * g.crevice[v];
            const float candidate = mu * factor;
            if (!(candidate > m[v]) || !(candidate > CAPILLARY_MIN_MOISTURE)) continue;
            m[v] = std::min(candidate, 1.0f);
            hop[v] = h + 1;
            frontier.push_back(v);
        }
    }

    const VoxelData* grid = in.voxel_data;
    if (grid && in.voxel_scale > 0.0f) {
        const float scale = in.voxel_scale;
        const int base = static_cast<int>(std::clamp(static_cast<double>(in.ambient_humidity) * 255.0, 0.0, 255.0));
        // Only the cells the last tick raised are cleared; the whole field only when the grid's size changed.
        if (air_.size() != grid->voxel_count()) {
            air_.assign(grid->voxel_count(), 0);
            raised_.clear();
        }
        for (const int32_t index : raised_) air_[index] = 0;
        raised_.clear();
        AirField air{*grid, air_, raised_, base};
        // The grid's point-to-voxel rule (voxel_of_local_point), inlined. Where 1 / scale is exact (a power
        // of two, as the grid's 0.25 is), multiplying by it rounds the very quotient that dividing does.
        int exponent = 0;
        const float reciprocal = 1.0f / scale;
        const bool exact_reciprocal = std::frexp(scale, &exponent) == 0.5f && std::isfinite(reciprocal) &&
                                      std::frexp(reciprocal, &exponent) == 0.5f;
        const auto cell = [scale, reciprocal, exact_reciprocal](const glm::vec3& p) {
            const glm::vec3 q = exact_reciprocal ? p * reciprocal : p / scale;
            return glm::ivec3(round_half_away(q.x), round_half_away(q.y), round_half_away(q.z));
        };

        // The cloud over a landing point: a squashed ball of cells, the air raised less toward its edge.
        if (cloud_.empty() || cloud_scale_ != scale) {
            cloud_.clear();
            cloud_scale_ = scale;
            for (int dx = -5; dx <= 5; ++dx)
                for (int dy = -1; dy <= 7; ++dy)
                    for (int dz = -5; dz <= 5; ++dz) {
                        const double ex = dx * static_cast<double>(scale), ey = dy * scale * 0.65,
                                     ez = dz * static_cast<double>(scale);
                        const double d = std::sqrt(ex * ex + ey * ey + ez * ez);
                        if (d < SPRAY_RADIUS)
                            cloud_.push_back({glm::ivec3(dx, dy, dz), static_cast<int>((1.0 - d / 1.6) * 175.0)});
                    }
        }

        // Mist of the falls: the column of the fall, and the cloud over the landing point.
        for (int32_t lip = 0; lip < n; ++lip) {
            if (!active_lip(lip)) continue;
            const glm::vec3 p = g.positions[lip], t = in.waterfall_target_pos[lip];
            for (const float f : {0.25f, 0.5f, 0.75f}) {
                const glm::ivec3 c = cell(p + (t - p) * f);
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz) air.stamp(c + glm::ivec3(dx, dy, dz), 65);
            }
            const glm::ivec3 s = cell(t);
            for (const CloudCell& c : cloud_) air.stamp(s + c.offset, c.amount);
        }

        // Air over the lakes: five cells upward over the whole shore disc, fading.
        for (const Basin& b : in.basins) {
            if (!b.holds_lake()) continue;
            const glm::ivec3 c = cell(glm::vec3(b.center_pt.x, b.water_y, b.center_pt.z));
            const int reach = static_cast<int>(std::ceil(b.shore_radius / scale));
            const double limit = static_cast<double>(b.shore_radius) + 0.25;
            for (int dx = -reach; dx <= reach; ++dx)
                for (int dz = -reach; dz <= reach; ++dz) {
                    const double ex = dx * static_cast<double>(scale), ez = dz * static_cast<double>(scale);
                    if (std::sqrt(ex * ex + ez * ez) > limit) continue;
                    for (int dy = 0; dy <= 4; ++dy)
                        air.stamp(c + glm::ivec3(dx, dy, dz), static_cast<int>((1.0 - dy / 5.0) * 70.0));
                }
        }

        // Streams and thick moss breathe into the cell above them.
        for (int32_t i = 0; i < n; ++i) {
            int extra = in.flow_rate[i] > STREAM_MIST_MIN_FLOW ? 35 : 0;
            if (use_moss && in.moss[i] > 40.0f) extra += static_cast<int>(in.moss[i] / 255.0 * 45.0);
            if (extra > 0) air.stamp(cell(g.positions[i]) + glm::ivec3(0, 1, 0), extra);
        }

        // Read back; dew condenses in humid, shaded crevices.
        for (int32_t i = 0; i < n; ++i) {
            const float a = static_cast<float>(air.at(cell(g.positions[i]))) / 255.0f;
            air_humidity[i] = a;
            if (!(a > DEW_MIN_AIR) || !use_crevice) continue;
            const float sun = use_sun ? in.sunlight[i] : 0.5f;
            const float crev = g.crevice[i];
            const float shade = std::clamp(1.0f - sun * (1.0f - crev), 0.25f, 1.0f);
            const float condensate = a * (crev * 0.5f + 0.12f) * shade;
            if (condensate > m[i]) m[i] = std::min(condensate, DEW_MAX_MOISTURE);
        }
    } else {
        for (int32_t i = 0; i < n; ++i)
            if (in.is_pool[i] != 0) air_humidity[i] = std::min(in.ambient_humidity + 0.18f, 1.0f);
    }

    // Memory: wetting takes a few ticks, drying is slow. The previous value of a node is read before its
    // new one is written, so the two may share an array.
    if (has(in.prev_moisture)) {
        // A coarse tick compounds what `time_steps` ticks would do to a node whose sources stay as they are.
        const bool coarse = in.time_steps > 1.0f;
        const float wet_share = coarse ? 1.0f - std::pow(0.6f, in.time_steps) : 0.4f;
        const float keep = coarse ? std::pow(0.993f, in.time_steps) : 0.993f;
        const float dry_ticks = coarse ? in.time_steps : 1.0f;
        for (int32_t i = 0; i < n; ++i) {
            const float p = in.prev_moisture[i], now = m[i];
            if (now >= p) {
                moisture[i] = now >= 0.85f ? now : p + (now - p) * wet_share;
            } else {
                const float sun = use_sun ? in.sunlight[i] : 0.5f;
                const float crev = use_crevice ? g.crevice[i] : 0.0f;
                const float drying = 0.005f * (1.0f + 0.8f * sun - 0.6f * crev);
                moisture[i] = std::max(now, std::min(p * keep, p - drying * dry_ticks));
            }
        }
    } else {
        std::copy_n(m.begin(), nodes, moisture.begin());
    }
}

}  // namespace verdantia::sim
