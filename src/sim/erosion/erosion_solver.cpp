/*
 * Weathers a voxel grid by running a fixed series of steps over the graph's nodes, each node
 * standing for the voxel at its position. The steps change the grid in place, so each one sees the
 * densities its predecessors left, and reordering them changes the result. Cuts return the density
 * they removed; those yields, weighted per step, become the budget for laying sand. The overload
 * for a whole graph only wraps its arrays in a view and calls the main one.
 */
#include "sim/erosion/erosion_solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "sim/core/parallel.hpp"
#include "sim/terrain/surface_graph.hpp"

namespace verdantia::sim {

namespace {

// Channel cuts reach only voxels denser than this, and never below CHANNEL_FLOOR.
constexpr float CHANNEL_REACH = -0.6f;
constexpr float CHANNEL_FLOOR = -1.0f;
constexpr float MIN_CHANNEL_FLOW = 0.035f;
constexpr float DEEP_CHANNEL_FLOW = 0.15f;
constexpr float MIN_PLUNGE_DROP = 0.5f;
constexpr float MIN_ROTTING_MOSS = 30.0f;
constexpr float DEEP_ROTTING_MOSS = 80.0f;
constexpr int SOFTENING_SAMPLES = 1600;
constexpr float SAND_VOXEL_THRESHOLD = 0.15f;
constexpr float CALM_WATER = 18.0f;
constexpr float DRY_WATER = 18.0f;
constexpr float CREVICE_WATER = 30.0f;

template <typename T>
T at(std::span<const T> array, int i) {
    return static_cast<size_t>(i) < array.size() ? array[i] : T{};
}

// The byte VoxelData::set_crack stores for `value`.
uint8_t crack_byte(float value) {
    // NaN is caught first because clamp lets it through and its conversion to an integer is
    // undefined. The fraction is dropped: 0.38 gives 96.
    return static_cast<uint8_t>(std::isnan(value) ? 0.0f : std::clamp(value * 255.0f, 0.0f, 255.0f));
}

// The working state of a single call. It refers to the caller's grid and view without owning them,
// so both must outlive it.
class Epoch {
public:
    Epoch(VoxelData& grid, const ErosionGraphView& graph, int count, float scale)
        : grid_(grid), graph_(graph), count_(count), scale_(scale) {}

    double channels(float strength) {
        double yield = 0.0;
        for (int i = 0; i < count_; ++i) {
            const float flow = at(graph_.flow_rate, i);
            // Written as a negation so that a NaN flow is skipped too.
            if (!(flow >= MIN_CHANNEL_FLOW)) continue;
            const auto v = voxel(i);
            if (!v) continue;
            const bool lip = at(graph_.is_waterfall_lip, i) > 0;
            // At strength 2, a flow of 0.5 gives 0.7, and a lip raises that to 0.945. The weakest
            // flow, 0.035, would give 0.049 and is lifted to 0.12.
            float amount = std::clamp(0.7f * flow * strength, 0.12f, 0.85f);
            if (lip) amount = std::clamp(1.35f * amount, 0.15f, 1.1f);
            const int depth = flow > DEEP_CHANNEL_FLOW ? 2 : 1;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -depth; dy <= 0; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const bool column = dx == 0 && dz == 0;
                        // The cut is deepest under the node: with amount 0.7 the node's voxel
                        // loses up to 0.7, those below it 0.84 and the sides 0.315. Neighbouring
                        // nodes overlap, so one voxel can be cut several times in a pass.
                        const float cut = column ? (dy < 0 ? 1.2f * amount : amount) : 0.45f * amount;
                        yield += cut_if_denser(*v + glm::ivec3(dx, dy, dz), CHANNEL_REACH, cut, CHANNEL_FLOOR);
                    }
            if (lip && at(graph_.waterfall_drop_dist, i) > MIN_PLUNGE_DROP) {
                // The plunge pool under the fall's landing point.
                const auto landing = voxel_of(at(graph_.waterfall_target_pos, i));
                // Skips only the plunge pool; the channel at the lip is already cut.
                if (!landing) continue;
                for (int dz = -1; dz <= 1; ++dz)
                    for (int dy = -1; dy <= 0; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            yield += cut_if_denser(*landing + glm::ivec3(dx, dy, dz), CHANNEL_REACH, 0.8f * amount,
                                                   CHANNEL_FLOOR);
            }
        }
        return yield;
    }

    double moss_breakdown() {
        double yield = 0.0;
        for (int i = 0; i < count_; ++i) {
            const float moss = at(graph_.moss, i);
            if (!(moss >= MIN_ROTTING_MOSS)) continue;
            const auto v = voxel(i);
            if (!v) continue;
            // Mass 30 gives the minimum 0.06, mass 100 gives 0.19, and from about 185 on the cap
            // of 0.42 holds.
            const float decay = std::clamp((moss - MIN_ROTTING_MOSS) / 140.0f * 0.38f, 0.06f, 0.42f);
            // The weight applies to the yield alone: the voxel loses the full cut, but three
            // quarters of it count as sediment.
            yield += 0.75 * cut_if_denser(*v, -0.3f, decay, -0.4f);
            if (moss > DEEP_ROTTING_MOSS)
                yield += 0.5 * cut_if_denser(*v + glm::ivec3(0, -1, 0), 0.0f, 0.5f * decay, -0.2f);
        }
        return yield;
    }

    double soften_edges() {
        double yield = 0.0;
        // Thins large graphs to an even stride: 8000 nodes give a step of 5 and 1600 samples.
        // Below 3200 nodes the step is 1 and each node is looked at.
        const int step = std::max(1, count_ / SOFTENING_SAMPLES);
        for (int i = 0; i < count_; i += step) {
            const auto v = voxel(i);
            if (!v || !(grid_.get_density(v->x, v->y, v->z) > 0.0f)) continue;
            int solid = 0;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((dx | dy | dz) != 0 && grid_.get_density(v->x + dx, v->y + dy, v->z + dz) > 0.0f) ++solid;
            // Of 26 neighbours, a voxel on a flat face has 17 solid ones and is left alone, as is
            // one with no solid neighbour at all.
            if (solid < 1 || solid > 12) continue;
            // A lone tip crumbles most (0.46), an edge with twelve solid neighbours least (0.22).
            const float cut = 0.46f - 0.24f * static_cast<float>(solid) / 12.0f;
            yield += 0.5 * cut_if_denser(*v, 0.0f, cut, -0.35f);
        }
        return yield;
    }

    double deposit_sand(double budget, std::vector<float>& sand) {
        if (!(budget > 0.001)) return 0.0;
        calm_.clear();
        for (int i = 0; i < count_; ++i) {
            // A missing normals array reads as y = 0, so without normals only pool nodes collect
            // sand.
            const bool still =
                at(graph_.water, i) > CALM_WATER && at(graph_.flow_rate, i) < 0.1f && at(graph_.normals, i).y > 0.55f;
            if (at(graph_.is_pool, i) > 0 || still) calm_.push_back(i);
        }
        if (calm_.empty()) return 0.0;
        // A budget of 10 over 100 calm nodes gives 0.18 each; a budget of 1 over the same nodes
        // gives the lower bound, 0.12.
        const auto share = static_cast<float>(std::clamp(budget / static_cast<double>(calm_.size()) * 1.8, 0.12, 0.65));
        double deposited = 0.0;
        for (const int i : calm_) {
            sand[i] = std::clamp(sand[i] + share, 0.0f, 1.0f);
            deposited += share;
            // One minimum share of 0.12 on a bare node stays below the threshold; a second brings
            // it to 0.24 and turns the voxels into sand.
            if (!(sand[i] > SAND_VOXEL_THRESHOLD)) continue;
            const auto v = voxel(i);
            if (!v) continue;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) grid_.set_material_type(v->x + dx, v->y, v->z + dz, MATERIAL_SAND);
        }
        return deposited;
    }

    void crack(std::vector<float>& cracks) {
        // Per node first (each body writes its own entries only), then into the grid in node order.
        parallel_for(0, count_, 512, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const float water = at(graph_.water, i);
                const bool dry_cliff =
                    water < DRY_WATER && at(graph_.sunlight, i) > 0.28f && std::abs(at(graph_.normals, i).y) < 0.55f;
                const bool weathered_crevice = at(graph_.crevice, i) > 0.18f && water < CREVICE_WATER;
                // The gains do not add up: a dry cliff takes precedence over a crevice. They build
                // up over epochs, so a bare cliff goes 0.38, 0.76, 1.0.
                const float gain = dry_cliff ? 0.38f : (weathered_crevice ? 0.24f : 0.0f);
                cracks[i] = std::clamp(cracks[i] + gain, 0.0f, 1.0f);
            }
        });
        // Serial, because the 3 by 3 patches of neighbouring nodes overlap and would race on the
        // same bytes.
        for (int i = 0; i < count_; ++i) {
            const auto v = voxel(i);
            if (!v) continue;
            raise_crack(*v, crack_byte(cracks[i]));
            const uint8_t around = crack_byte(0.7f * cracks[i]);
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) raise_crack(*v + glm::ivec3(dx, 0, dz), around);
        }
    }

private:
    [[nodiscard]] std::optional<glm::ivec3> voxel_of(const glm::vec3& p) const {
        // Far outside any grid (and NaN) would overflow the conversion to int.
        constexpr float LIMIT = 1.0e6f;
        const glm::vec3 q = p / scale_;
        if (!(std::abs(q.x) < LIMIT && std::abs(q.y) < LIMIT && std::abs(q.z) < LIMIT)) return std::nullopt;
        return voxel_of_local_point(p, scale_);
    }
    // Indexes without a check; this holds because count_ never exceeds the number of positions.
    [[nodiscard]] std::optional<glm::ivec3> voxel(int i) const { return voxel_of(graph_.positions[i]); }

    // Lowers the voxel's density by `cut` down to `floor` when it is above `above`; returns the loss.
    float cut_if_denser(const glm::ivec3& v, float above, float cut, float floor) {
        const int index = grid_.get_index(v.x, v.y, v.z);
        if (index < 0) return 0.0f;
        const float density = grid_.data[index];
        if (!(density > above)) return 0.0f;
        // With cut 0.7 and floor -1, density 0.5 drops to -0.2 and returns 0.7, while -0.5 stops
        // at the floor and returns 0.5. The outer min keeps a density from ever being raised.
        const float lowered = std::min(density, std::max(floor, density - cut));
        grid_.data[index] = lowered;
        return density - lowered;
    }

    void raise_crack(const glm::ivec3& v, uint8_t value) {
        const int index = grid_.get_index(v.x, v.y, v.z);
        // Taking the maximum keeps older, deeper cracks and makes the order of overlapping patches
        // irrelevant.
        if (index >= 0) grid_.cracks[index] = std::max(grid_.cracks[index], value);
    }

    VoxelData& grid_;
    const ErosionGraphView& graph_;
    const int count_;
    const float scale_;
    std::vector<int> calm_;
};

}  // namespace

ErosionResult ErosionSolver::simulate_epoch(VoxelData* grid, const ErosionGraphView& graph, std::vector<float>& sand,
                                            std::vector<float>& cracks, float voxel_scale, float carve_strength) const {
    // The size is capped before the cast so that it fits an int; a negative graph.count passes
    // through and is rejected below.
    const int count = std::min(graph.count, static_cast<int>(std::min<size_t>(graph.positions.size(), INT32_MAX)));
    if (!grid || count <= 0 || !(voxel_scale > 0.0f) || !std::isfinite(voxel_scale) || !std::isfinite(carve_strength))
        return {};
    const auto n = static_cast<size_t>(count);
    if (sand.size() < n) sand.resize(n, 0.0f);
    // Both arrays must cover the node count before the steps run, since deposit_sand and crack
    // index them unchecked.
    if (cracks.size() != n) cracks.resize(n, 0.0f);

    Epoch epoch(*grid, graph, count, voxel_scale);
    double sediment = epoch.channels(carve_strength);
    sediment += epoch.moss_breakdown();
    sediment += epoch.soften_edges();
    double deposited = epoch.deposit_sand(sediment, sand);
    // The second pass keeps its own yield, so the sediment already laid down is not deposited
    // twice.
    const double second_yield = epoch.channels(0.75f * carve_strength);
    sediment += second_yield;
    if (second_yield > 0.1) deposited += epoch.deposit_sand(second_yield, sand);
    epoch.crack(cracks);
    return {sediment, deposited};
}

ErosionResult ErosionSolver::simulate_epoch(VoxelData* grid, SurfaceGraph* graph, float voxel_scale,
                                            float carve_strength) const {
    if (!graph) return {};
    const ErosionGraphView view{graph->get_safe_node_count(),
                                graph->positions,
                                graph->normals,
                                graph->crevice,
                                graph->flow_rate,
                                graph->is_waterfall_lip,
                                graph->waterfall_drop_dist,
                                graph->waterfall_target_pos,
                                graph->moss,
                                graph->water,
                                graph->is_pool,
                                graph->sunlight};
    // sand and cracks are not part of the view, so resizing them leaves its spans valid.
    return simulate_epoch(grid, view, graph->sand, graph->cracks, voxel_scale, carve_strength);
}

}  // namespace verdantia::sim
