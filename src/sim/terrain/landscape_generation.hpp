#pragma once
// Procedural landscapes for VoxelData::generate_composite_shape, in two steps: every random number is drawn
// up front into a LandscapePlan, and the plan is then carved into the grid by a parallel loop whose result
// does not depend on the number of threads.

#include <glm/vec3.hpp>
#include <vector>

#include "sim/core/random_stream.hpp"
#include "sim/noise/gradient_noise.hpp"
#include "sim/terrain/shape_distance.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {

/// Cuts can carve away nearly all of a plan's stone (about 1 plan in 40 keeps less than 1/256 of the 64³
/// grid, 3 in 1000 keep nothing). VoxelData::generate_composite_shape then draws the next plan, up to this
/// many plans in all, so that a landscape is always a rock to work with; a seed still gives one landscape.
inline constexpr int MAX_LANDSCAPE_ATTEMPTS = 8;

/// The least solid voxel count a generated landscape keeps: 1/256 of the grid (1024 voxels of 64³).
[[nodiscard]] inline size_t min_landscape_rock(size_t voxel_count) {
    return voxel_count / 256;
}

/// Everything random about one landscape. Lengths in voxels.
struct LandscapePlan {
    float wobble = 0.5f;           // w: the given wobbliness or a random one in [0.2, 0.85]
    float blend = 4.8f;            // k_b, smooth-union blend of the base shapes
    float cut_blend = 3.2f;        // k_c, smooth-maximum blend of the cuts
    float noise_amplitude = 0.0f;  // a_n, surface noise amplitude
    float noise_frequency = 0.0f;  // f_n, surface noise frequency (sampled at 1.2 × the voxel coordinates)
    float warp_amplitude = 0.0f;   // a_w = 0.75 w; the warp applies only above 0.05
    std::vector<Shape> shapes;     // 2..4 base shapes, merged in order
    std::vector<Shape> cuts;       // 1..2 cuts (scoop, tunnel or slot), applied in order
    int surface_seed = 0;
    int warp_seed = 0;
};

/// The plan's two noise fields: the surface noise (FBM, 2 octaves, gain 0.4, frequency f_n) and the warp
/// noise (the generator's default FBM at frequency 0.035).
struct LandscapeNoises {
    explicit LandscapeNoises(const LandscapePlan& plan);
    GradientNoise surface;
    GradientNoise warp;
};

/// Draws a plan from `random`, in this order: the wobble (only when `wobbliness`
/// is negative or not finite), the shape count, then per shape its kind, centre, rotation and size; the cut
/// count, then per cut its kind, centre, rotation and size; the surface noise seed; the warp noise seed.
/// `centre` is the grid centre (width / 2, height / 2, depth / 2) and `radius` the rock's scale in voxels.
[[nodiscard]] LandscapePlan draw_landscape_plan(RandomStream& random, float radius, float wobbliness,
                                                const glm::vec3& centre);

/// The landscape's signed distance (voxels, negative inside) at voxel (x, y, z) of a grid of `size`, given
/// the warp noise at the voxel's three warp points and the surface noise at its surface point; the warp is
/// ignored when the plan's warp amplitude is 0.05 or less. The border margins are applied here.
[[nodiscard]] float landscape_distance(const LandscapePlan& plan, int x, int y, int z, const glm::ivec3& size,
                                       const glm::vec3& warp, float surface);

/// `landscape_distance` with every noise sampled on its own: W(1.5x, 1.5y, 1.5z), W(1.5x + 100, 1.5y, 1.5z),
/// W(1.5x, 1.5y, 1.5z + 100) and S(1.2x, 1.2y, 1.2z). The straightforward form of what carving computes.
[[nodiscard]] float landscape_distance(const LandscapePlan& plan, const LandscapeNoises& noises, int x, int y, int z,
                                       const glm::ivec3& size);

/// Overwrites every voxel's density with the negated `landscape_distance`, its material with rock and its
/// crack with 0; humidity is left alone. Runs in parallel over rows of x, a row at a time in vector lanes
/// (8 with AVX2 where the CPU has it, else 4; `portable_kernel` asks for the 4-lane one anyway, so tests can
/// check both on any machine); the result is bit for bit the same as the straightforward loop over
/// `landscape_distance` for any number of threads.
void carve_landscape(VoxelData& grid, const LandscapePlan& plan, bool portable_kernel = false);

}  // namespace verdantia::sim
