#include "sim/moss/moss_ecology.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <utility>

#include "sim/core/parallel.hpp"
#include "sim/core/rounding.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {

namespace {

constexpr float MAX_MASS = 255.0f;
constexpr float SCOUR_FLOW = 0.28f;    // flow above which running water strips moss
constexpr float WET_MOISTURE = 0.16f;  // least moisture of a wet node
constexpr int SUN_REFRESH_TICKS = 3;
constexpr int SPREAD_TICKS = 4;
constexpr int OCCLUSION_SAMPLES = 13;

MossInstanceBuffers build_tick_buffers(const MossTickInput& in, const MossArrays& s) {
    return build_moss_instance_buffers<uint8_t>(in.count, in.positions, in.normals, s.moss, s.moss_type,
                                                in.is_submerged_deep, in.moisture, in.water, in.mobile);
}

bool has(std::span<const float> a, int count) {
    return static_cast<int64_t>(a.size()) >= count;
}

}  // namespace

MossEcology::MossEcology(RandomStream random) : random_(std::move(random)) {
    growth_noise.set_seed(static_cast<int>(random_.next_u32() >> 1));
    growth_noise.set_frequency(0.05f);
    growth_noise.set_fractal_type(FractalType::FBM);
}

MossEcology::MossEcology() : MossEcology(RandomStream(run_seed(), RandomStreamId::Moss)) {}

float MossEcology::_get_species_suitability(int32_t species, float s, float m, float f, float c, bool deep, float ny,
                                            float h) {
    if (deep) return -1.0f;
    if (f > SCOUR_FLOW) return -0.8f;
    if (m < 0.12f) return -0.7f;
    if (species == MOSS_SHEET) {
        if (ny > 0.7f || s > 0.65f) return -0.4f;
        if (s < 0.12f) return 0.1f;
        const float cliff = 1.0f - std::abs(ny - 0.2f) / 0.55f;
        const float sunny = 1.0f - std::abs(s - 0.38f) / 0.28f;
        const float moist = std::clamp((m - 0.18f) / 0.4f, 0.0f, 1.0f);
        return std::clamp(0.45f * cliff + 0.35f * sunny + 0.2f * moist, -0.6f, 1.0f);
    }
    if (species == MOSS_SPHAGNUM) {
        if (m < 0.28f && h < 0.5f) return -0.8f;
        const float wet = std::clamp((m - 0.28f) / 0.45f, 0.0f, 1.0f);
        const float mist = std::clamp((h - 0.4f) * 0.5f, 0.0f, 0.3f);
        const float penalty = m < 0.5f ? 0.35f * s : 0.0f;
        return std::clamp(0.75f * wet + mist - penalty, -0.8f, 1.0f);
    }
    if (s > 0.28f || f > 0.12f) return -0.8f;
    const float shade = std::clamp(1.0f - s / 0.22f, 0.0f, 1.0f);
    const float crev = std::clamp(c / 0.35f, 0.0f, 1.0f);
    const float moist = std::clamp((m - 0.16f) / 0.35f, 0.0f, 1.0f);
    return std::clamp(0.45f * shade + 0.35f * crev + 0.2f * moist, -0.8f, 1.0f);
}

namespace {

// For each column (x, z) of the grid, at x + width × z, the highest y whose density is above 0, or −1:
// a cell above its column's top is not rock, so the sun's march need not read it. Empty when the grid's
// height does not fit or its densities are short.
void find_column_tops(const VoxelData& grid, std::vector<int16_t>& top) {
    top.clear();
    const size_t w = static_cast<size_t>(std::max(grid.width, 0)), h = static_cast<size_t>(std::max(grid.height, 0)),
                 d = static_cast<size_t>(std::max(grid.depth, 0));
    if (h > 32767 || grid.data.size() < w * h * d) return;
    top.assign(w * d, -1);
    for (size_t z = 0; z < d; ++z)
        for (size_t y = 0; y < h; ++y) {
            const float* row = grid.data.data() + w * (y + h * z);
            int16_t* t = top.data() + w * z;
            for (size_t x = 0; x < w; ++x) t[x] = row[x] > 0.0f ? static_cast<int16_t>(y) : t[x];
        }
}

// The highest of the column tops, or −1.
int highest_top(const std::vector<int16_t>& top) {
    return top.empty() ? -1 : *std::max_element(top.begin(), top.end());
}

// The march of _is_sun_occluded. `column_top` (find_column_tops of the same grid, or null) and `highest`
// (its highest_top) only spare work whose outcome is known: a cell above its column's top is not rock,
// and once a sample stands half a cell above the highest top under a sun that does not sink, so do all
// the samples after it (each lies as high or higher, and a point that high rounds to a cell above).
bool sun_occluded(const VoxelData* grid, float voxel_scale, const glm::vec3& position, const glm::vec3& normal,
                  const glm::vec3& sun, const int16_t* column_top, int highest) {
    if (!grid || !(voxel_scale > 0.0f)) return false;
    const glm::vec3 start = position / voxel_scale + normal * 1.5f;
    const float width = static_cast<float>(grid->width) - 0.5f, height = static_cast<float>(grid->height) - 0.5f,
                depth = static_cast<float>(grid->depth) - 0.5f;
    const float clear_above = static_cast<float>(highest) + 0.5f;
    const bool rising = column_top && sun.y >= 0.0f;
    for (int s = 1; s <= OCCLUSION_SAMPLES; ++s) {
        const glm::vec3 p = start + sun * (2.0f * static_cast<float>(s));
        if (rising && p.y >= clear_above) return false;
        // The cell is the coordinates rounded to the nearest integer, halves away from zero, as the grid's
        // own point-to-voxel rule does: it lies in the grid exactly when -0.5 < p < size - 0.5.
        if (!(p.x > -0.5f && p.y > -0.5f && p.z > -0.5f && p.x < width && p.y < height && p.z < depth))
            return false;
        const int x = static_cast<int>(round_half_up_in_grid(p.x)), y = static_cast<int>(round_half_up_in_grid(p.y)),
                  z = static_cast<int>(round_half_up_in_grid(p.z));
        if (column_top && y > column_top[x + grid->width * z]) continue;
        if (grid->data[static_cast<size_t>(x + grid->width * (y + grid->height * z))] > 0.0f) return true;
    }
    return false;
}

}  // namespace

bool MossEcology::_is_sun_occluded(const VoxelData* grid, float voxel_scale, const glm::vec3& position,
                                   const glm::vec3& normal, const glm::vec3& sun) {
    return sun_occluded(grid, voxel_scale, position, normal, sun, nullptr, -1);
}

float MossEcology::_dieback_loss(bool scoured, float m, float s, float suitability) {
    float loss;
    if (scoured)
        loss = 0.45f;
    else if (m < 0.08f && s > 0.4f)
        loss = 0.12f + 0.1f * s;
    else if (m < 0.08f)
        loss = 0.06f;
    else
        loss = 0.03f + (0.15f - suitability) * 0.08f;
    // A node dying for lack of moisture can still be well suited; the last rule would then turn into a
    // gain. Dying back only ever takes mass away.
    return std::max(loss, 0.0f);
}

MossTickResult MossEcology::tick(const MossTickInput& in, MossState state) {
    MossTickResult result;
    std::optional<MossInstanceBuffers> buffers = tick_in_place(in, {state.moss, state.moss_type, state.sunlight});
    result.ran = buffers.has_value();
    if (buffers) result.buffers = std::move(*buffers);
    result.state = std::move(state);
    return result;
}

std::optional<MossInstanceBuffers> MossEcology::tick_in_place(const MossTickInput& in, MossArrays state) {
    const int n = in.count;
    const auto enough = [n](size_t size) { return static_cast<int64_t>(size) >= n; };
    if (n <= 0 || !enough(in.positions.size()) || !enough(in.normals.size()) || !enough(in.crevice.size()) ||
        !in.edges || !enough(in.edges->size()) || !enough(state.moss.size()) || !enough(state.moss_type.size()) ||
        !enough(state.sunlight.size()))
        return std::nullopt;
    const MossConfig cfg = in.config;
    const bool coarse = in.time_steps > 1.0f;
    const auto over_steps = [&](float chance) {
        return coarse ? 1.0f - std::pow(1.0f - std::clamp(chance, 0.0f, 1.0f), in.time_steps) : chance;
    };
    ++tick_counter;

    const bool have_water = has(in.water, n);
    const bool have_flow = has(in.flow_rate, n);
    const bool have_moisture = has(in.moisture, n);
    const bool have_air = has(in.air_humidity, n);
    const bool have_deep = static_cast<int64_t>(in.is_submerged_deep.size()) >= n;

    const auto water_of = [&](int i) { return have_water ? in.water[i] : 0.0f; };
    const auto own_flow = [&](int i) { return have_flow ? in.flow_rate[i] : water_of(i) / 255.0f; };
    const auto own_moisture = [&](int i) {
        return have_moisture ? in.moisture[i] : std::clamp(water_of(i) / 120.0f, 0.0f, 1.0f);
    };
    const auto own_air = [&](int i) {
        return have_air ? in.air_humidity[i] : in.fallback_air_humidity;
    };
    const auto deep_at = [&](int i) { return have_deep && in.is_submerged_deep[i] != 0; };

    // Sunlight: normal toward the sun, less in crevices, none where rock casts a shadow.
    if (tick_counter % SUN_REFRESH_TICKS == 0) {
        const glm::vec3 sun = in.sun_direction;
        float* sunlight = state.sunlight.data();
        // Most of a march runs through open air above the rock: the column tops spare those reads.
        if (in.voxel_data) find_column_tops(*in.voxel_data, column_top_);
        const int16_t* column_top = in.voxel_data && !column_top_.empty() ? column_top_.data() : nullptr;
        const int highest = highest_top(column_top_);
        parallel_for(0, n, 512, [&](int range_begin, int range_end) {
            for (int i = range_begin; i != range_end; ++i) {
                const float d = glm::dot(in.normals[i], sun);
                const bool lit =
                    d > 0.05f && !sun_occluded(in.voxel_data, in.voxel_scale, in.positions[i], in.normals[i], sun,
                                               column_top, highest);
                sunlight[i] = lit ? d * (1.0f - 0.6f * in.crevice[i]) : 0.0f;
            }
        });
    }

    const std::span<float> moss = state.moss;
    const std::span<int32_t> type = state.moss_type;
    const std::span<const float> sunlight = state.sunlight;
    start_mass_.assign(moss.begin(), moss.begin() + n);  // decisions use the masses the tick began with
    const std::vector<float>& start_mass = start_mass_;
    const NeighbourLists& edges = *in.edges;

    for (int i = 0; i < n; ++i) {
        float mass = start_mass[i];
        int32_t species = type[i];
        const float s = sunlight[i];
        const float c = in.crevice[i];
        const float ny = in.normals[i].y;
        const float m = own_moisture(i);
        const float f = own_flow(i);
        const float h = own_air(i);
        const bool deep = deep_at(i);
        const bool scoured = f > SCOUR_FLOW;
        const bool wet = m >= WET_MOISTURE && !scoured;

        // Germination on bare damp stone. A coarse tick's spore lands, on average, halfway through it.
        float sprout_share = 1.0f;
        if (mass <= 2.0f && !deep && !scoured && m >= cfg.min_germ_moist) {
            const bool spray_margin = m > 0.45f && h > 0.5f;
            const bool crevice_shade = c > 0.25f && s < 0.25f;
            const bool damp_cliff = std::abs(ny) < 0.55f && m >= 1.1f * cfg.min_germ_moist && s > 0.15f && s < 0.6f;
            const bool open_damp = cfg.permissive_niches && s < 0.7f;
            if ((spray_margin || crevice_shade || damp_cliff || open_damp) &&
                (cfg.permissive_niches || growth_noise.sample(in.positions[i] * 0.8f) > 0.05f)) {
                const float chance = (spray_margin || (crevice_shade && h > 0.6f)) ? 0.006f * cfg.spore_rate_mult
                                                                                   : 0.002f * cfg.spore_rate_mult;
                if (random_.unit() < over_steps(chance)) {
                    if (spray_margin)
                        species = MOSS_SPHAGNUM;
                    else if ((damp_cliff || ny < 0.6f) && !crevice_shade)
                        species = MOSS_SHEET;
                    else
                        species = MOSS_PINCUSHION;
                    mass = cfg.initial_spore_mass;
                    moss[i] = mass;
                    type[i] = species;
                    if (coarse) sprout_share = 0.5f;
                }
            }
        }

        const float suitability = _get_species_suitability(species, s, m, f, c, deep, ny, h);

        if (deep) {
            moss[i] = std::clamp(moss[i] - std::max(1.2f * cfg.dieback_rate_mult, 0.0f), 0.0f, MAX_MASS);
            continue;
        }
        if (!(mass > 1.0f)) continue;

        if (suitability >= cfg.suit_growth_thresh && wet && m >= cfg.min_germ_moist) {
            if (mass < MAX_MASS)
                moss[i] = std::min(moss[i] + cfg.growth_rate * sprout_share * suitability, MAX_MASS);
            if (mass >= cfg.spread_min_moss && (tick_counter + i) % SPREAD_TICKS == 0) {
                for (const int32_t j : edges[i]) {
                    if (j < 0 || j >= n) continue;
                    if (deep_at(j)) continue;
                    const float fj = have_flow ? in.flow_rate[j] : 0.0f;
                    const float mj = have_moisture ? in.moisture[j] : 0.0f;
                    if (fj > SCOUR_FLOW || mj < 0.85f * cfg.min_germ_moist) continue;
                    const float hj = have_air ? in.air_humidity[j] : in.fallback_air_humidity;
                    const float sj = sunlight[j], cj = in.crevice[j], nyj = in.normals[j].y;
                    const float invader = _get_species_suitability(species, sj, mj, fj, cj, false, nyj, hj);
                    if (invader < cfg.spread_suit_thresh) continue;
                    if (start_mass[j] > 8.0f && type[j] != species) {
                        const float incumbent = _get_species_suitability(type[j], sj, mj, fj, cj, false, nyj, hj);
                        const float tenure = start_mass[j] / MAX_MASS * 0.6f;
                        if (!(invader > incumbent + 0.25f + tenure)) continue;
                    }
                    if (random_.unit() < over_steps(0.015f * cfg.spread_rate_mult * invader)) {
                        moss[j] = std::min(std::max(moss[j], 4.0f) + 3.0f, MAX_MASS);
                        type[j] = species;
                    }
                }
            }
        } else if (suitability < 0.12f || m < 0.7f * cfg.min_germ_moist || scoured) {
            const float drop = std::max(_dieback_loss(scoured, m, s, suitability) * cfg.dieback_rate_mult, 0.0f);
            moss[i] = std::clamp(moss[i] - drop, 0.0f, MAX_MASS);
        }
    }

    if (!in.build_buffers) return MossInstanceBuffers{};
    return build_tick_buffers(in, state);
}

}  // namespace verdantia::sim
