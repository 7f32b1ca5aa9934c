#include "sim/terrain/landscape_generation.hpp"

#include <algorithm>
#include <cmath>

#include "sim/core/parallel.hpp"
#include "sim/core/random_stream.hpp"

namespace verdantia::sim {
namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;

// The distance where a plan has no shape at all: far outside, so the grid becomes air.
constexpr float EMPTY_DISTANCE = 1.0e4f;

// The warp noise is sampled at 1.5 × the voxel coordinates, offset by 100 for its second and third axes.
constexpr float WARP_SCALE = 1.5f;
constexpr float WARP_OFFSET = 100.0f;
constexpr float SURFACE_SCALE = 1.2f;

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Three draws in x, y, z order (argument evaluation order is unspecified, so never inside one expression).
glm::vec3 draw_vec3(RandomStream& random, float x0, float x1, float y0, float y1, float z0, float z1) {
    const float x = random.range(x0, x1);
    const float y = random.range(y0, y1);
    const float z = random.range(z0, z1);
    return {x, y, z};
}

Shape draw_base_shape(RandomStream& random, float radius, const glm::vec3& centre) {
    const auto kind = static_cast<ShapeKind>(random.next_u32() % 3);
    const glm::vec3 at = centre + draw_vec3(random, -0.16f, 0.16f, -0.1f, 0.14f, -0.16f, 0.16f) * radius;
    const glm::vec3 angles = draw_vec3(random, -0.25f, 0.25f, 0.0f, TWO_PI, -0.25f, 0.25f);
    switch (kind) {
        case ShapeKind::ROUNDED_BOX: {
            const glm::vec3 half_extents = draw_vec3(random, 0.55f, 0.88f, 0.4f, 0.75f, 0.55f, 0.88f) * radius * 0.82f;
            const float bevel = random.range(1.5f, 3.0f);
            return Shape::rounded_box(at, angles, half_extents, bevel);
        }
        case ShapeKind::ELLIPSOID:
            return Shape::ellipsoid(at, angles,
                                    draw_vec3(random, 0.5f, 0.85f, 0.45f, 0.8f, 0.5f, 0.85f) * radius * 0.9f);
        case ShapeKind::CYLINDER:
        default: {
            const float half_height = random.range(0.45f, 0.85f) * radius * 0.85f;
            const float cylinder_radius = random.range(0.45f, 0.7f) * radius * 0.85f;
            return Shape::cylinder(at, angles, half_height, cylinder_radius);
        }
    }
}

Shape draw_cut(RandomStream& random, float radius, const glm::vec3& centre) {
    switch (random.next_u32() % 3) {
        case 0: {  // a scoop from above
            const glm::vec3 at = centre + draw_vec3(random, -0.25f, 0.25f, 0.2f, 0.45f, -0.25f, 0.25f) * radius;
            const glm::vec3 angles = draw_vec3(random, -0.2f, 0.2f, 0.0f, TWO_PI, -0.2f, 0.2f);
            return Shape::ellipsoid(at, angles, draw_vec3(random, 0.45f, 0.75f, 0.35f, 0.65f, 0.45f, 0.75f) * radius);
        }
        case 1: {  // a tunnel: a cylinder laid on its side, longer than the rock
            const glm::vec3 at = centre + draw_vec3(random, -0.2f, 0.2f, -0.15f, 0.2f, -0.2f, 0.2f) * radius;
            const float tilt = PI / 2.0f + random.range(-0.35f, 0.35f);
            const float turn = random.range(0.0f, PI);
            const float tunnel_radius = random.range(0.25f, 0.42f) * radius;
            return Shape::cylinder(at, {tilt, turn, 0.0f}, 2.2f * radius, tunnel_radius);
        }
        default: {  // a slot: a thin wall that splits the rock
            const glm::vec3 at = centre + draw_vec3(random, -0.3f, 0.3f, 0.1f, 0.35f, -0.3f, 0.3f) * radius;
            const float tilt = random.range(-0.2f, 0.2f);
            const float turn = random.range(0.0f, TWO_PI);
            const float half_width = random.range(0.25f, 0.45f) * radius;
            return Shape::rounded_box(at, {tilt, turn, 0.0f}, {half_width, 1.5f * radius, 1.5f * radius}, 1.5f);
        }
    }
}

bool in_border(int x, int y, int z, const glm::ivec3& size) {
    // The floor margin is two voxels deep (y = 0 and 1); every other side has three.
    return x <= 2 || x >= size.x - 3 || y <= 1 || y >= size.y - 3 || z <= 2 || z >= size.z - 3;
}

}  // namespace

LandscapeNoises::LandscapeNoises(const LandscapePlan& plan) : surface(plan.surface_seed), warp(plan.warp_seed) {
    surface.set_fractal_type(FractalType::FBM);
    surface.set_frequency(plan.noise_frequency);
    surface.set_fractal_octaves(2);
    surface.set_fractal_gain(0.4f);
    surface.set_fractal_lacunarity(2.0f);
    warp.set_frequency(0.035f);  // otherwise the generator's defaults: FBM, 5 octaves, gain 0.5, lacunarity 2
}

LandscapePlan draw_landscape_plan(RandomStream& random, float radius, float wobbliness, const glm::vec3& centre) {
    LandscapePlan plan;
    // Not finite counts as not given: NaN would otherwise turn every density into NaN.
    plan.wobble = (wobbliness >= 0.0f && std::isfinite(wobbliness)) ? wobbliness : random.range(0.2f, 0.85f);
    const float t = std::clamp(plan.wobble, 0.0f, 1.0f);
    plan.blend = lerp(4.8f, 7.2f, t);
    plan.cut_blend = lerp(3.2f, 5.2f, t);
    plan.noise_amplitude = lerp(0.22f, 0.55f, t);
    plan.noise_frequency = lerp(0.015f, 0.032f, t);
    plan.warp_amplitude = 0.75f * plan.wobble;

    const int shape_count = random.int_range(2, 4);
    for (int i = 0; i < shape_count; ++i) plan.shapes.push_back(draw_base_shape(random, radius, centre));
    const int cut_count = random.int_range(1, 2);
    for (int i = 0; i < cut_count; ++i) plan.cuts.push_back(draw_cut(random, radius, centre));

    plan.surface_seed = static_cast<int>(random.next_u32());
    plan.warp_seed = static_cast<int>(random.next_u32());
    return plan;
}

float landscape_distance(const LandscapePlan& plan, int x, int y, int z, const glm::ivec3& size, const glm::vec3& warp,
                         float surface) {
    glm::vec3 p(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    if (plan.warp_amplitude > 0.05f) p += plan.warp_amplitude * warp;
    float d = plan.shapes.empty() ? EMPTY_DISTANCE : plan.shapes.front().distance(p);
    for (size_t i = 1; i < plan.shapes.size(); ++i) d = smooth_union(d, plan.shapes[i].distance(p), plan.blend);
    for (const Shape& cut : plan.cuts) d = smooth_max(d, -cut.distance(p), plan.cut_blend);
    d += surface * plan.noise_amplitude;
    if (in_border(x, y, z, size)) d = std::max(d, 2.0f);
    return d;
}

float landscape_distance(const LandscapePlan& plan, const LandscapeNoises& noises, int x, int y, int z,
                         const glm::ivec3& size) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    glm::vec3 warp(0.0f);
    if (plan.warp_amplitude > 0.05f) {
        warp.x = noises.warp.sample(WARP_SCALE * fx, WARP_SCALE * fy, WARP_SCALE * fz);
        warp.y = noises.warp.sample(WARP_SCALE * fx + WARP_OFFSET, WARP_SCALE * fy, WARP_SCALE * fz);
        warp.z = noises.warp.sample(WARP_SCALE * fx, WARP_SCALE * fy, WARP_SCALE * fz + WARP_OFFSET);
    }
    const float surface = noises.surface.sample(SURFACE_SCALE * fx, SURFACE_SCALE * fy, SURFACE_SCALE * fz);
    return landscape_distance(plan, x, y, z, size, warp, surface);
}

void carve_landscape(VoxelData& grid, const LandscapePlan& plan) {
    const glm::ivec3 size(grid.width, grid.height, grid.depth);
    if (grid.voxel_count() == 0) return;
    const LandscapeNoises noises(plan);
    const bool warped = plan.warp_amplitude > 0.05f;

    // Rows of x, numbered y + height × z, shared out among the threads. A row's noise comes from lattice
    // blocks, which equal the single samples of `landscape_distance` bit for bit (0 + i × 1.5 is 1.5 × i, and
    // 100 + i × 1.5 is 1.5 × i + 100), and each voxel is written by exactly one task.
    parallel_for(0, size.y * size.z, 1, [&](int rows_begin, int rows_end) {
        std::vector<float> warp_x(size.x), warp_y(size.x), warp_z(size.x), surface(size.x);
        for (int row = rows_begin; row != rows_end; ++row) {
            const int y = row % size.y, z = row / size.y;
            const float wy = WARP_SCALE * static_cast<float>(y), wz = WARP_SCALE * static_cast<float>(z);
            if (warped) {
                const glm::vec3 step(WARP_SCALE);
                noises.warp.sample_block({size.x, 1, 1, {0.0f, wy, wz}, step}, warp_x);
                noises.warp.sample_block({size.x, 1, 1, {WARP_OFFSET, wy, wz}, step}, warp_y);
                noises.warp.sample_block({size.x, 1, 1, {0.0f, wy, wz + WARP_OFFSET}, step}, warp_z);
            }
            const glm::vec3 surface_origin(0.0f, SURFACE_SCALE * static_cast<float>(y),
                                           SURFACE_SCALE * static_cast<float>(z));
            noises.surface.sample_block({size.x, 1, 1, surface_origin, glm::vec3(SURFACE_SCALE)}, surface);
            const size_t base = static_cast<size_t>(row) * size.x;
            for (int x = 0; x < size.x; ++x) {
                const glm::vec3 warp = warped ? glm::vec3(warp_x[x], warp_y[x], warp_z[x]) : glm::vec3(0.0f);
                grid.data[base + x] = -landscape_distance(plan, x, y, z, size, warp, surface[x]);
                grid.material_type[base + x] = MATERIAL_ROCK;
                grid.cracks[base + x] = 0;
            }
        }
    });
}

void VoxelData::generate_composite_shape(RandomStream& random, float radius, float wobbliness) {
    // A radius that is not a positive number gives no shape at all; keep the grid as it is.
    if (!(radius > 0.0f) || !std::isfinite(radius)) return;
    const glm::vec3 centre(static_cast<float>(width / 2), static_cast<float>(height / 2),
                           static_cast<float>(depth / 2));
    const size_t min_rock = min_landscape_rock(voxel_count());
    for (int attempt = 0; attempt < MAX_LANDSCAPE_ATTEMPTS; ++attempt) {
        const LandscapePlan plan = draw_landscape_plan(random, radius, wobbliness, centre);
        carve_landscape(*this, plan);
        prune_disconnected_components();
        const auto rock = std::count_if(data.begin(), data.end(), [](float d) { return d > 0.0f; });
        if (static_cast<size_t>(rock) >= min_rock) return;
    }
}

void VoxelData::prune_disconnected_components() {
    const int n = static_cast<int>(data.size());
    if (n == 0) return;

    // Core: the densest solid voxel of the 13³ block around the centre, the first in z, y, x order on a
    // tie; failing that, the densest solid voxel of the whole grid in index order.
    int core = -1;
    float best = 0.0f;
    const int cx = width / 2, cy = height / 2, cz = depth / 2;
    for (int dz = -6; dz <= 6; ++dz) {
        for (int dy = -6; dy <= 6; ++dy) {
            for (int dx = -6; dx <= 6; ++dx) {
                const int i = get_index(cx + dx, cy + dy, cz + dz);
                if (i >= 0 && data[i] > best) {
                    best = data[i];
                    core = i;
                }
            }
        }
    }
    if (core < 0) {
        for (int i = 0; i < n; ++i) {
            if (data[i] > best) {
                best = data[i];
                core = i;
            }
        }
    }
    if (core < 0) return;

    // Breadth-first flood through the six face neighbours.
    std::vector<uint8_t> visited(n, 0);
    std::vector<int> queue;
    queue.reserve(n / 4);
    queue.push_back(core);
    visited[core] = 1;
    const int row = width, layer = width * height;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head];
        const int x = i % width, y = (i / width) % height, z = i / layer;
        const auto visit = [&](bool inside, int j) {
            if (inside && !visited[j] && data[j] > 0.0f) {
                visited[j] = 1;
                queue.push_back(j);
            }
        };
        visit(x > 0, i - 1);
        visit(x < width - 1, i + 1);
        visit(y > 0, i - row);
        visit(y < height - 1, i + row);
        visit(z > 0, i - layer);
        visit(z < depth - 1, i + layer);
    }
    for (int i = 0; i < n; ++i) {
        if (data[i] > 0.0f && !visited[i]) data[i] = -1.0f;
    }
}

}  // namespace verdantia::sim
