/*
 * Builds three rock meshes from formulas and scatters moss tufts over them as instance data. The
 * meshes are plain triangle lists in each rock's own coordinates, while samples are already moved
 * to the rock centres. `scatter_moss_samples` sets heights by formula, and
 * `seat_samples_on_meshes` corrects them to the real triangles, which has to happen before
 * `build_species_buffer` copies the positions out. Nothing is random or kept between calls, so a
 * second call gives the same result. The scattering repeats heights and slopes of the mesh
 * builders, so both have to change together.
 */
#include "game/bench/bench_specimens.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

#include "engine/render/instanced_mesh.hpp"

namespace verdantia::game::bench {
namespace {

constexpr double PI = std::numbers::pi;

// Collects corners without indices: every three in a row make one triangle, which `mesh_height_at`
// relies on, and the three arrays grow in step.
struct Builder {
    engine::MeshData data;
    void corner(glm::dvec3 p, glm::dvec3 n, glm::dvec2 uv) {
        data.positions.emplace_back(p);
        data.normals.emplace_back(n);
        data.uvs.emplace_back(uv);
    }
    // A wall quad seen from outside: (top-left, top-right, bottom-left), (top-right, bottom-right,
    // bottom-left), every corner with the face normal and the UV (x + z, y).
    void quad(glm::dvec3 tl, glm::dvec3 tr, glm::dvec3 br, glm::dvec3 bl, glm::dvec3 n) {
        // On a wall either x or z is constant, so x + z runs along it whichever way it faces.
        for (const glm::dvec3& p : {tl, tr, bl, tr, br, bl}) corner(p, n, {p.x + p.z, p.y});
    }
};

double smoothstep01(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Uses floor, so negative values land in 0 to 1 too: -0.3 gives 0.7.
double fract(double v) { return v - std::floor(v); }

// A top grid of (n + 1)² points over ±half in x and z (rows along +z) with its cells, walls down to
// y = 0 and a bottom quad. `top(i, k)` and `normal(i, k)` give each grid point.
template <typename Top, typename Normal>
engine::MeshData build_block(int n, double half, Top top, Normal normal) {
    Builder b;
    const auto at = [&](int i, int k) { return top(i, k); };
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i) {
            // The cell's corners are a, b (one step in x), c (one step in z) and d (both). The
            // orders a-b-c and b-d-c run clockwise seen from above, as the winding set at the end
            // requires.
            const int ai = i, ak = k, bi = i + 1, bk = k, ci = i, ck = k + 1, di = i + 1, dk = k + 1;
            const auto put = [&](int pi, int pk) {
                const glm::dvec3 p = at(pi, pk);
                b.corner(p, normal(pi, pk), {p.x, p.z});
            };
            put(ai, ak), put(bi, bk), put(ci, ck);
            put(bi, bk), put(di, dk), put(ci, ck);
        }
    }
    const auto down = [](glm::dvec3 p) { return glm::dvec3(p.x, 0.0, p.z); };
    // Wall tops reuse the grid's own edge points, so no gap opens. Opposite sides run in opposite
    // directions because each quad is given left to right as seen from outside.
    for (int s = 0; s < n; ++s) {
        // +z side (last row), column s to s + 1; −z side (first row), s + 1 to s.
        b.quad(at(s, n), at(s + 1, n), down(at(s + 1, n)), down(at(s, n)), {0, 0, 1});
        b.quad(at(s + 1, 0), at(s, 0), down(at(s, 0)), down(at(s + 1, 0)), {0, 0, -1});
        // −x side (first column), row s to s + 1; +x side (last column), s + 1 to s.
        b.quad(at(0, s), at(0, s + 1), down(at(0, s + 1)), down(at(0, s)), {-1, 0, 0});
        b.quad(at(n, s + 1), at(n, s), down(at(n, s)), down(at(n, s + 1)), {1, 0, 0});
    }
    b.quad({-half, 0, half}, {half, 0, half}, {half, 0, -half}, {-half, 0, -half}, {0, -1, 0});
    b.data.winding = engine::Winding::Clockwise;
    return std::move(b.data);
}

double grid_coord(int i, int n, double half) { return -half + 2.0 * half * i / n; }

}  // namespace

engine::MeshData build_flat_slab() {
    constexpr int N = 20;
    constexpr double HALF = 1.8;
    const auto top = [](int i, int k) {
        const double x = grid_coord(i, N, HALF), z = grid_coord(k, N, HALF);
        return glm::dvec3(x, 0.85 + 0.05 * std::sin(3.5 * x) * std::cos(3.5 * z) + 0.02 * std::sin(7.0 * x + 6.0 * z),
                          z);
    };
    const auto normal = [](int i, int k) {
        const double x = grid_coord(i, N, HALF), z = grid_coord(k, N, HALF);
        // The slope of the main wave alone: 0.05 × 3.5 = 0.175, close to the 0.18 used. The finer
        // ripple in the height does not enter the normal.
        return glm::normalize(glm::dvec3(-0.18 * std::cos(3.5 * x), 1.0, 0.18 * std::sin(3.5 * z)));
    };
    return build_block(N, HALF, top, normal);
}

// The profile across x: a high ledge near 1.6, a drop to a floor near 0.35, then a rise to a lower
// ledge near 1.15. Halfway down, at x = -0.2, the blend is 0.5 and the height 1.6 - 1.25 × 0.5 =
// 0.975. The limits in x are repeated in `scatter_moss_samples`, where the normals are chosen.
double crevice_height(double x, double z) {
    if (x < -0.35) return 1.6 + 0.05 * std::sin(3.0 * z);
    if (x < -0.05) return 1.6 + (0.35 - 1.6) * smoothstep01((x + 0.35) / 0.3);
    if (x < 0.25) return 0.35 + 0.03 * std::sin(12.0 * x);
    if (x < 0.55) return 0.35 + (1.15 - 0.35) * smoothstep01((x - 0.25) / 0.3);
    return 1.15 + 0.04 * std::cos(2.5 * z);
}

engine::MeshData build_crevice_ledge() {
    constexpr int N = 24;
    constexpr double HALF = 1.8;
    const auto top = [](int i, int k) {
        const double x = grid_coord(i, N, HALF), z = grid_coord(k, N, HALF);
        return glm::dvec3(x, crevice_height(x, z), z);
    };
    // Central differences; at the border the vertex itself stands in for the missing neighbour.
    const auto normal = [&](int i, int k) {
        const glm::dvec3 dx = top(std::min(i + 1, N), k) - top(std::max(i - 1, 0), k);
        const glm::dvec3 dz = top(i, std::min(k + 1, N)) - top(i, std::max(k - 1, 0));
        // dz × dx points up; the other order would point into the rock. Normalizing removes the
        // step length, so the one-sided differences at the border need no correction.
        return glm::normalize(glm::cross(dz, dx));
    };
    return build_block(N, HALF, top, normal);
}

engine::MeshData build_rounded_boulder() {
    constexpr int RINGS = 32;
    constexpr int SEGMENTS = 36;
    constexpr double C = BOULDER_CENTER_Y;
    const auto point = [](double theta, double phi) {
        // Widens or narrows the boulder by up to 8 % in x and z. A whole number of waves fits
        // round the turn, so the last segment meets the first.
        const double w = 1.0 + 0.05 * std::sin(3.0 * theta) + 0.03 * std::cos(4.0 * phi);
        glm::dvec3 p(BOULDER_RADIUS_XZ * w * std::sin(phi) * std::cos(theta), BOULDER_RADIUS_Y * std::cos(phi) + C,
                     BOULDER_RADIUS_XZ * w * std::sin(phi) * std::sin(theta));
        p.y = std::max(p.y, 0.0);  // the base flattened on the ground
        return p;
    };
    Builder b;
    const auto put = [&b](glm::dvec3 p, glm::dvec3 n) { b.corner(p, n, {p.x, p.z}); };
    const auto radial = [](glm::dvec3 p) { return glm::normalize(p - glm::dvec3(0.0, C, 0.0)); };
    for (int k = 1; k <= RINGS; ++k) {
        const double phi = k * PI / RINGS, phi_prev = (k - 1) * PI / RINGS;
        const bool pole_above = std::sin(phi_prev) <= 0.001;
        for (int j = 0; j < SEGMENTS; ++j) {
            const double t1 = 2.0 * PI * j / SEGMENTS, t2 = 2.0 * PI * (j + 1) / SEGMENTS;
            const glm::dvec3 p1 = point(t1, phi), p2 = point(t2, phi), p3 = point(t1, phi_prev), p4 = point(t2, phi_prev);
            const glm::dvec3 n1 = radial(p1), n2 = radial(p2);
            const glm::dvec3 n3 = pole_above ? glm::dvec3(0, 1, 0) : radial(p3);
            const glm::dvec3 n4 = pole_above ? glm::dvec3(0, 1, 0) : radial(p4);
            // At either pole one edge of the cell shrinks to a point, so a single triangle is
            // enough. In all, 36 + 30 × 36 × 2 + 36 = 2232 triangles.
            if (k == 1) {
                put(p1, n1), put(p2, n2), put(p3, n3);
            } else if (k == RINGS) {
                put(p1, n1), put(p4, n4), put(p3, n3);
            } else {
                put(p1, n1), put(p2, n2), put(p3, n3);
                put(p2, n2), put(p4, n4), put(p3, n3);
            }
        }
    }
    b.data.winding = engine::Winding::Clockwise;
    return std::move(b.data);
}

engine::MeshData build_rock(Rock rock) {
    switch (rock) {
        case Rock::Slab:
            return build_flat_slab();
        case Rock::Boulder:
            return build_rounded_boulder();
        case Rock::Crevice:
            return build_crevice_ledge();
    }
    // Reached only by a value outside the enum; the empty mesh then has no height anywhere.
    return {};
}

std::vector<MossSample> scatter_moss_samples() {
    constexpr double SPACING = 0.11;
    constexpr double REACH = 1.35;
    constexpr double JITTER = SPACING * 0.6;
    std::vector<MossSample> samples;
    for (int r = 0; r < ROCK_COUNT; ++r) {
        const Rock rock = static_cast<Rock>(r);
        // The sequence continues from rock to rock: it starts at the samples made so far.
        auto counter = static_cast<double>(samples.size());
        for (int k = -24; k <= 24; ++k) {
            const double lz = SPACING * k;
            // Leaves steps -12 to 12, since 12 × 0.11 = 1.32 fits and 1.43 does not; with the same
            // test on x, each rock has 25 × 25 = 625 spots.
            if (std::abs(lz) > REACH) continue;
            const int species = lz < -0.36 ? TYPE_SHADE : lz > 0.36 ? TYPE_SPHAGNUM : TYPE_SUN;
            for (int i = -24; i <= 24; ++i) {
                const double lx = SPACING * i;
                if (std::abs(lx) > REACH) continue;
                // Counts a spot before the tests that may reject it, so within a rock its
                // pseudo-random numbers do not depend on which earlier spots were kept. The next
                // rock's do, through its starting count.
                counter += 1.0;
                const double a = fract(std::sin(counter * 12.9898) * 43758.5453);
                const double b = fract(std::sin(counter * 78.233) * 43758.5453);
                const double c = fract(std::sin(counter * 37.719) * 28913.2847);
                // A patchy wave between 0 and 1, times a falloff that reaches 0 at a distance of
                // √2.2 ≈ 1.48 from the centre. The middle gives about 0.69 and is kept; the
                // corners give 0.
                const double density = (0.5 + 0.5 * std::sin(2.8 * lx + 0.4) * std::cos(2.6 * lz - 0.2)) *
                                       (1.0 - std::clamp((lx * lx + lz * lz) / 2.2, 0.0, 1.0));
                if (density < 0.26) continue;
                // Shifts by at most 0.033 each way, so neighbours 0.11 apart stay at least 0.044
                // apart.
                const double jx = lx + (b - 0.5) * JITTER;
                const double jz = lz + (c - 0.5) * JITTER;
                double y = 0.0;
                glm::dvec3 n(0.0, 1.0, 0.0);
                if (rock == Rock::Slab) {
                    if (std::abs(jx) > 0.8 || std::abs(jz) > 0.8) continue;
                    // The mesh's ripple of up to 0.02 is left out here; seating the samples on the
                    // mesh makes up for it.
                    y = 0.85 + 0.05 * std::sin(3.5 * jx) * std::cos(3.5 * jz);
                    n = {-0.18 * std::cos(3.5 * jx), 1.0, 0.18 * std::sin(3.5 * jz)};
                } else if (rock == Rock::Boulder) {
                    const double rr = BOULDER_RADIUS_XZ * BOULDER_RADIUS_XZ;
                    // What remains for the height in the ellipsoid's equation. Below 0.08 the spot
                    // is on the steep rim or off the rock, and the test also keeps the square root
                    // real.
                    const double q = 1.0 - jx * jx / rr - jz * jz / rr;
                    if (q < 0.08) continue;
                    y = BOULDER_RADIUS_Y * std::sqrt(q) + BOULDER_CENTER_Y;
                    n = {jx / rr, (y - BOULDER_CENTER_Y) / (BOULDER_RADIUS_Y * BOULDER_RADIUS_Y), jz / rr};
                } else {
                    if (std::abs(jx) > 1.2 || std::abs(jz) > 1.2) continue;
                    y = crevice_height(jx, jz);
                    // Each normal is (-dy/dx, 1, -dy/dz) of the matching piece of
                    // `crevice_height`. For the drop, the blend's slope 6t(1 - t) / 0.3 times the
                    // fall of 1.25 gives 25t(1 - t); for the rise, 0.8 gives 16.
                    if (jx < -0.35) {
                        n = {0.0, 1.0, -0.15 * std::cos(3.0 * jz)};
                    } else if (jx < -0.05) {
                        const double t = (jx + 0.35) / 0.3;
                        n = {25.0 * t * (1.0 - t), 1.0, 0.0};
                    } else if (jx < 0.25) {
                        n = {-0.36 * std::cos(12.0 * jx), 1.0, 0.0};
                    } else if (jx < 0.55) {
                        const double t = (jx - 0.25) / 0.3;
                        n = {-16.0 * t * (1.0 - t), 1.0, 0.0};
                    } else {
                        n = {0.0, 1.0, 0.1 * std::sin(2.5 * jz)};
                    }
                }
                MossSample s;
                s.position = ROCK_CENTERS[r] + glm::dvec3(jx, y, jz);
                s.normal = glm::normalize(n);
                s.species = species;
                s.angle = a * 2.0 * PI;
                s.scale = 0.85 + 0.35 * a;
                s.rock = rock;
                samples.push_back(s);
            }
        }
    }
    return samples;
}

bool mesh_height_at(const engine::MeshData& mesh, double x, double z, double& height) {
    bool found = false;
    const auto& p = mesh.positions;
    for (size_t t = 0; t + 2 < p.size(); t += 3) {
        const glm::dvec3 a(p[t]), b(p[t + 1]), c(p[t + 2]);
        // Barycentric coordinates of (x, z) in the triangle's shadow on the ground plane.
        const double det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (std::abs(det) < 1e-12) continue;  // a wall, seen edge-on from above
        const double u = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
        const double v = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
        // A little slack, so that a point on an edge shared by two triangles is not missed by both
        // through rounding.
        constexpr double EDGE = -1e-9;
        if (u < EDGE || v < EDGE || u + v > 1.0 - EDGE) continue;
        const double y = a.y + u * (b.y - a.y) + v * (c.y - a.y);
        // Keeps the highest hit, because the underside of a rock lies below the same point.
        // `height` is left alone when nothing is hit.
        if (!found || y > height) height = y;
        found = true;
    }
    return found;
}

void seat_samples_on_meshes(std::vector<MossSample>& samples, const std::array<engine::MeshData, ROCK_COUNT>& meshes) {
    for (MossSample& s : samples) {
        const int r = static_cast<int>(s.rock);
        const glm::dvec3 local = s.position - ROCK_CENTERS[r];
        double y = 0.0;
        // A sample with no triangle under it keeps its formula height. `meshes` must be in the
        // order of the `Rock` values; the normals are not touched.
        if (mesh_height_at(meshes[r], local.x, local.z, y)) s.position.y = ROCK_CENTERS[r].y + y;
    }
}

glm::dvec3 species_scale(int species, double f) {
    if (species == TYPE_SUN) return {f, 0.95 * f, f};
    return {f, 1.05 * f, f};  // pincushion and sphagnum
}

glm::vec4 species_color(int species) {
    if (species == TYPE_SUN) return {0.12f, 0.16f, 0.05f, 1.0f};
    if (species == TYPE_SPHAGNUM) return {0.065f, 0.14f, 0.07f, 1.0f};
    return {0.065f, 0.135f, 0.065f, 1.0f};
}

std::vector<float> build_species_buffer(const std::vector<MossSample>& samples, int species) {
    // One instance per sample, whatever its own species: `species` sets shape and colour for all,
    // so pass one group from `split_by_species`.
    std::vector<float> out(samples.size() * engine::InstancedMesh::FLOATS_PER_INSTANCE);
    for (size_t i = 0; i < samples.size(); ++i) {
        const MossSample& s = samples[i];
        const glm::dvec3 up = glm::normalize(s.normal);
        glm::dvec3 right = glm::cross(glm::dvec3(0, 1, 0), up);
        // On nearly level ground, tilted less than about 1.8°, the cross product with the vertical
        // is too short to give a direction, so the x axis takes its place.
        if (glm::dot(right, right) < 0.001) right = glm::cross(glm::dvec3(1, 0, 0), up);
        right = glm::normalize(right);
        const glm::dvec3 forward = glm::normalize(glm::cross(right, up));
        const double ca = std::cos(s.angle), sa = std::sin(s.angle);
        // Turns both axes within the surface plane, so they stay at right angles to `up` and to
        // each other.
        const glm::dvec3 right_turned = right * ca + forward * sa;
        const glm::dvec3 forward_turned = -right * sa + forward * ca;
        const glm::dvec3 scale = species_scale(species, s.scale);
        const glm::dvec3 origin = s.position - up * TUFT_SINK;
        engine::InstancedMesh::write_instance(&out[i * engine::InstancedMesh::FLOATS_PER_INSTANCE],
                                              glm::vec3(right_turned * scale.x), glm::vec3(up * scale.y),
                                              glm::vec3(forward_turned * scale.z), glm::vec3(origin),
                                              species_color(species));
    }
    return out;
}

std::array<std::vector<MossSample>, 3> split_by_species(const std::vector<MossSample>& samples) {
    std::array<std::vector<MossSample>, 3> out;
    for (const MossSample& s : samples) {
        // Slots are 0 shade, 1 sun and 2 sphagnum, whatever the constants' values; an unknown
        // species goes to slot 0.
        const int slot = s.species == TYPE_SUN ? 1 : s.species == TYPE_SPHAGNUM ? 2 : 0;
        out[slot].push_back(s);
    }
    return out;
}

}  // namespace verdantia::game::bench
