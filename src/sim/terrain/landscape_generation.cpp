#include "sim/terrain/landscape_generation.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <immintrin.h>
#define VERDANTIA_CARVE_SSE2 1
#else
#define VERDANTIA_CARVE_SSE2 0
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VERDANTIA_CARVE_AVX2 1
#else
#define VERDANTIA_CARVE_AVX2 0
#endif

#include "sim/core/parallel.hpp"
#include "sim/core/random_stream.hpp"

namespace verdantia::sim {
namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;

// The distance where a plan has no shape at all: far outside, so the grid becomes air.
constexpr float EMPTY_DISTANCE = 1.0e4f;
// The distance of a shape that is not of a known kind (as Shape::distance gives it).
constexpr float FAR_DISTANCE = 1.0e4f;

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

// A shape as the row kernel reads it: plain numbers, its rotation column by column as glm keeps it.
struct RowShape {
    ShapeKind kind = ShapeKind::ELLIPSOID;
    float centre[3] = {0, 0, 0};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float extents[3] = {1, 1, 1};
    float squared[3] = {1, 1, 1};  // extents × extents, the ellipsoid's second divisor
    float smallest_radius = 1.0f;  // the ellipsoid's radius next to its centre
    float bevel = 0.0f, radius = 1.0f, half_height = 1.0f;
};

constexpr int MAX_ROW_SHAPES = 4, MAX_ROW_CUTS = 2;

struct RowPlan {
    RowShape shapes[MAX_ROW_SHAPES], cuts[MAX_ROW_CUTS];
    int shape_count = 0, cut_count = 0;
    float blend = 0.0f, cut_blend = 0.0f, noise_amplitude = 0.0f, warp_amplitude = 0.0f;
    bool warped = false;
    int width = 0;
};

RowShape row_shape(const Shape& shape) {
    RowShape s;
    s.kind = shape.kind;
    for (int a = 0; a < 3; ++a) {
        s.centre[a] = shape.centre[a];
        s.extents[a] = shape.extents[a];
        s.squared[a] = shape.extents[a] * shape.extents[a];
        for (int r = 0; r < 3; ++r) s.rotation[3 * a + r] = shape.inverse_rotation[a][r];
    }
    s.smallest_radius = std::min(shape.extents.x, std::min(shape.extents.y, shape.extents.z));
    s.bevel = shape.bevel;
    s.radius = shape.radius;
    s.half_height = shape.half_height;
    return s;
}

// A plan the row kernel can carve: at most four shapes and two cuts, as `draw_landscape_plan` draws them.
bool row_plan(const LandscapePlan& plan, int width, RowPlan& out) {
    if (plan.shapes.size() > MAX_ROW_SHAPES || plan.cuts.size() > MAX_ROW_CUTS) return false;
    out.shape_count = static_cast<int>(plan.shapes.size());
    out.cut_count = static_cast<int>(plan.cuts.size());
    for (int i = 0; i < out.shape_count; ++i) out.shapes[i] = row_shape(plan.shapes[static_cast<size_t>(i)]);
    for (int i = 0; i < out.cut_count; ++i) out.cuts[i] = row_shape(plan.cuts[static_cast<size_t>(i)]);
    out.blend = plan.blend;
    out.cut_blend = plan.cut_blend;
    out.noise_amplitude = plan.noise_amplitude;
    out.warp_amplitude = plan.warp_amplitude;
    out.warped = plan.warp_amplitude > 0.05f;
    out.width = width;
    return true;
}

// The row kernel, once for every CPU (4 lanes) and once for AVX2 (8 lanes) where the compiler can target it.
namespace portable {
#define VERDANTIA_CARVE_LANES 4
#include "sim/terrain/landscape_generation_rows.inl"
#undef VERDANTIA_CARVE_LANES
}  // namespace portable

#if VERDANTIA_CARVE_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#define VERDANTIA_CARVE_LANES 8
#include "sim/terrain/landscape_generation_rows.inl"
#undef VERDANTIA_CARVE_LANES
}  // namespace avx2
#pragma GCC pop_options
#endif

using CarveRow = void (*)(const RowPlan&, int, int, bool, const float*, const float*, const float*, const float*,
                          int, float*);

CarveRow carve_row_kernel() {
#if VERDANTIA_CARVE_AVX2
    static const CarveRow chosen = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &avx2::carve_row : &portable::carve_row;
    }();
    return chosen;
#else
    return &portable::carve_row;
#endif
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

void carve_landscape(VoxelData& grid, const LandscapePlan& plan, bool portable_kernel) {
    const glm::ivec3 size(grid.width, grid.height, grid.depth);
    if (grid.voxel_count() == 0) return;
    const LandscapeNoises noises(plan);
    const bool warped = plan.warp_amplitude > 0.05f;
    RowPlan rows;
    const bool by_rows = row_plan(plan, size.x, rows);
    const CarveRow carve_row = portable_kernel ? &portable::carve_row : carve_row_kernel();
    // The row buffers run on to a multiple of the widest kernel's lanes; the lanes past the row are thrown away.
    const int padded = (size.x + 7) / 8 * 8;

    // Rows of x, numbered y + height × z, shared out among the threads. A row's noise comes from lattice
    // blocks, which equal the single samples of `landscape_distance` bit for bit (0 + i × 1.5 is 1.5 × i, and
    // 100 + i × 1.5 is 1.5 × i + 100), and each voxel is written by exactly one task.
    parallel_for(0, size.y * size.z, 1, [&](int rows_begin, int rows_end) {
        std::vector<float> warp_x(padded, 0.0f), warp_y(padded, 0.0f), warp_z(padded, 0.0f), surface(padded, 0.0f);
        std::vector<float> densities(padded, 0.0f);
        const auto row_of = [&](std::vector<float>& v) { return std::span<float>(v.data(), size.x); };
        for (int row = rows_begin; row != rows_end; ++row) {
            const int y = row % size.y, z = row / size.y;
            const float wy = WARP_SCALE * static_cast<float>(y), wz = WARP_SCALE * static_cast<float>(z);
            if (warped) {
                const glm::vec3 step(WARP_SCALE);
                noises.warp.sample_block({size.x, 1, 1, {0.0f, wy, wz}, step}, row_of(warp_x));
                noises.warp.sample_block({size.x, 1, 1, {WARP_OFFSET, wy, wz}, step}, row_of(warp_y));
                noises.warp.sample_block({size.x, 1, 1, {0.0f, wy, wz + WARP_OFFSET}, step}, row_of(warp_z));
            }
            const glm::vec3 surface_origin(0.0f, SURFACE_SCALE * static_cast<float>(y),
                                           SURFACE_SCALE * static_cast<float>(z));
            noises.surface.sample_block({size.x, 1, 1, surface_origin, glm::vec3(SURFACE_SCALE)}, row_of(surface));
            const size_t base = static_cast<size_t>(row) * size.x;
            if (by_rows) {
                const bool border_row = y <= 1 || y >= size.y - 3 || z <= 2 || z >= size.z - 3;
                carve_row(rows, y, z, border_row, warp_x.data(), warp_y.data(), warp_z.data(), surface.data(), padded,
                          densities.data());
                std::memcpy(&grid.data[base], densities.data(), static_cast<size_t>(size.x) * sizeof(float));
            } else {
                for (int x = 0; x < size.x; ++x) {
                    const glm::vec3 warp = warped ? glm::vec3(warp_x[x], warp_y[x], warp_z[x]) : glm::vec3(0.0f);
                    grid.data[base + x] = -landscape_distance(plan, x, y, z, size, warp, surface[x]);
                }
            }
            std::fill_n(grid.material_type.begin() + static_cast<std::ptrdiff_t>(base), size.x, MATERIAL_ROCK);
            std::fill_n(grid.cracks.begin() + static_cast<std::ptrdiff_t>(base), size.x, uint8_t{0});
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
