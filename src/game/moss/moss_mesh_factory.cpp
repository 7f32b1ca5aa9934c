/*
 * Turns a few dome, stem and noise formulas into moss geometry and a tileable texture image. Each
 * builder picks its counts from quality and platform, lets `add_dome` sweep a shape into loose
 * triangles through a callback that places the vertex, and adds tangents last. `to_mesh_data` then
 * packs the second coordinate set into colours, and `mesh_of` hands the arrays to the engine. The
 * far, caster and middle meshes also pass through `weld`, which reads the colours, so packing has
 * to come before it. Nothing is cached: a call builds its result anew from constants and its
 * arguments.
 */
#include "game/moss/moss_mesh_factory.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <map>
#include <numbers>

#include "engine/platform/platform.hpp"
#include "engine/render/texture.hpp"

namespace verdantia::game {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;
// A ring narrower than this counts as a pole. Comparing with zero would not do, because the sine
// of a float pi is not exactly 0; the narrowest real rings here are tens of times wider.
constexpr float POLE_RADIUS = 0.0005f;
const glm::vec3 UP{0.0f, 1.0f, 0.0f};

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
    glm::vec2 uv2;
};

// `with_uv2` must stay the same for a whole mesh: `uv2` is matched to the positions by index, so
// it has to be either empty or exactly as long as they are.
void push(MossMeshData& out, const Vertex& v, bool with_uv2) {
    out.mesh.positions.push_back(v.position);
    out.mesh.normals.push_back(v.normal);
    out.mesh.uvs.push_back(v.uv);
    if (with_uv2) out.uv2.push_back(v.uv2);
}

// A dome of radius r from height −hb to ht, its outline rippled by g(θ, φ), with normals flattened or
// steepened by q, in S segments and K rings.
struct Dome {
    float r, ht, hb;
    float (*ripple)(float theta, float phi);
    float q;
};

// A dome corner before any push: its point, normal and the height of its ring.
struct Corner {
    glm::vec3 p;
    glm::vec3 n;
    float ring_y;
};

// Emits S × 2 (K − 1) triangles; `emit` turns each corner into a vertex.
void add_dome(MossMeshData& out, const Dome& d, int S, int K, bool with_uv2,
              const std::function<Vertex(const Corner&)>& emit) {
    // The upper and lower halves have separate heights but meet at the rim, phi = pi/2, where the
    // cosine brings both to about 0. In float that rim height is a tiny negative number, which
    // matters to `reaches_above_origin`.
    const auto height = [&](float phi) { return phi <= PI * 0.5f ? d.ht * std::cos(phi) : d.hb * std::cos(phi); };
    const auto radius = [&](float phi) { return d.r * std::sin(phi); };
    const auto corner = [&](float theta, float phi, bool top_pole, bool bottom_pole) {
        const float g = d.ripple(theta, phi);
        const float rad = radius(phi);
        Corner c;
        c.ring_y = height(phi);
        c.p = {std::cos(theta) * rad * g, c.ring_y, std::sin(theta) * rad * g};
        // Both poles get a fixed normal, so the triangles round a pole agree on it exactly and
        // `weld` can merge their corners into one vertex. Elsewhere q scales the height's share of
        // the normal: on the sheet dome at phi = 45 degrees, q = 2.2 lifts it from about 13 to
        // about 27 degrees above the horizontal.
        if (top_pole)
            c.n = UP;
        else if (bottom_pole)
            c.n = -UP;
        else
            c.n = glm::normalize(glm::vec3(c.p.x, d.q * c.p.y, c.p.z));
        return c;
    };
    // Rings are emitted from the top pole downward, and `build_fan` relies on that order when it
    // cuts the list after the first ring.
    for (int k = 1; k <= K; ++k) {
        const float phi = static_cast<float>(k) / static_cast<float>(K) * PI;
        const float phi_above = static_cast<float>(k - 1) / static_cast<float>(K) * PI;
        const bool pole_above = radius(phi_above) < POLE_RADIUS;
        const bool pole_here = radius(phi) < POLE_RADIUS;
        for (int j = 0; j < S; ++j) {
            const float t1 = static_cast<float>(j) / static_cast<float>(S) * TWO_PI;
            const float t2 = static_cast<float>(j + 1) / static_cast<float>(S) * TWO_PI;
            const Vertex p1 = emit(corner(t1, phi, false, pole_here));
            const Vertex p2 = emit(corner(t2, phi, false, pole_here));
            const Vertex p3 = emit(corner(t1, phi_above, pole_above, false));
            const Vertex p4 = emit(corner(t2, phi_above, pole_above, false));
            const auto tri = [&](const Vertex& a, const Vertex& b, const Vertex& c) {
                push(out, a, with_uv2);
                push(out, b, with_uv2);
                push(out, c, with_uv2);
            };
            // A quad that touches a pole has two corners in the same place, so one of its
            // triangles would have no area. The first and last rings therefore emit one triangle
            // per segment. With S = 10 and K = 6 that makes 10 + 4 × 20 + 10 = 100 triangles.
            if (k == 1) {
                tri(p3, p1, p2);
            } else if (k == K) {
                tri(p3, p1, p4);
            } else {
                tri(p3, p1, p2);
                tri(p3, p2, p4);
            }
        }
    }
}

// In all three ripples the factor sin(phi) fades the lobes out at the poles, so each pole stays a
// single point, and the whole-number multiples of theta bring the outline back to its start after
// a full turn. A fractional multiple would open a seam.
float pincushion_ripple(float theta, float phi) {
    return 1.0f + 0.025f * std::sin(3.0f * theta) * std::sin(phi);
}
float sheet_ripple(float theta, float phi) {
    return 1.0f + 0.12f * std::sin(5.0f * theta + 0.4f) * std::sin(phi) +
           0.04f * std::cos(9.0f * theta) * std::sin(phi);
}
float sphagnum_ripple(float theta, float phi) {
    return 1.0f + 0.04f * std::sin(3.0f * theta) * std::sin(phi);
}

constexpr Dome PINCUSHION_DOME{0.125f, 0.085f, 0.08f, pincushion_ripple, 1.15f};
constexpr Dome SHEET_DOME{0.165f, 0.038f, 0.045f, sheet_ripple, 2.2f};
constexpr Dome SPHAGNUM_DOME{0.105f, 0.062f, 0.065f, sphagnum_ripple, 1.25f};

// Unit vector at right angles to `axis`, from up × axis (or x × axis when the axis is nearly vertical).
glm::vec3 side_of(const glm::vec3& axis) {
    // The cross product's squared length is the squared sine of the angle to the vertical for a
    // unit axis, so the fallback starts within about 1.8 degrees of it. The axis must not be zero,
    // or the normalisation has nothing to work with.
    glm::vec3 b = glm::cross(UP, axis);
    if (glm::dot(b, b) < 0.001f) b = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), axis);
    return glm::normalize(b);
}

// Joins two rings of `m` vertices each into a tube section: for j and j' = (j + 1) mod m, triangles
// (prev j, cur j, cur j') and (prev j, cur j', prev j'). `uv` gives a vertex's coordinates from its ring
// and its (wrapped) index.
void join_rings(MossMeshData& out, const std::vector<Vertex>& prev, const std::vector<Vertex>& cur,
                const std::function<void(Vertex&, bool current, int index)>& uv) {
    // Both rings must have the same number of vertices, since `prev` is indexed with the size of
    // `cur`. Vertices are copied before `uv` fills them in, so the rings stay unchanged for the
    // next section.
    const int m = static_cast<int>(cur.size());
    for (int j = 0; j < m; ++j) {
        const int jn = (j + 1) % m;
        const auto put = [&](const std::vector<Vertex>& ring, bool current, int index) {
            Vertex v = ring[index];
            uv(v, current, index);
            push(out, v, true);
        };
        put(prev, false, j);
        put(cur, true, j);
        put(cur, true, jn);
        put(prev, false, j);
        put(cur, true, jn);
        put(prev, false, jn);
    }
}

// Angles are in radians around the dome's axis. `distance` is measured from that axis, `height`
// from the stem's root, and `lean` is how far sideways the tip ends up from the root.
struct Stem {
    float angle, distance, height, lean_angle, lean;
};
constexpr Stem STEMS[5] = {
    {0.4f, 0.038f, 0.115f, 0.7f, 0.024f}, {1.65f, 0.046f, 0.128f, 1.95f, 0.028f}, {2.9f, 0.035f, 0.105f, 3.15f, 0.022f},
    {4.15f, 0.048f, 0.132f, 4.4f, 0.03f}, {5.4f, 0.036f, 0.11f, 5.65f, 0.025f},
};

void add_stem(MossMeshData& out, const Stem& stem, float ht, int segments, int pod_segments) {
    // The root sits at 0.78 of the dome's height, below the surface: at the largest distance,
    // 0.048, the smooth dome is still about 0.89 × ht high. This buries the tube's open lower end,
    // so moving a stem outward or flattening the dome can expose it.
    const glm::vec3 root(std::cos(stem.angle) * stem.distance, 0.78f * ht, std::sin(stem.angle) * stem.distance);
    const glm::vec3 lean = glm::normalize(glm::vec3(std::cos(stem.lean_angle), 0.0f, std::sin(stem.lean_angle)));
    const glm::vec3 p0 = root;
    const glm::vec3 pm = root + lean * (0.45f * stem.lean) + glm::vec3(0.0f, 0.52f * stem.height, 0.0f);
    const glm::vec3 pt = root + lean * stem.lean + glm::vec3(0.0f, stem.height, 0.0f);

    // The stem: a four-sided tube along the quadratic Bézier curve p0 → pm → pt, thinning to the tip.
    std::vector<Vertex> prev;
    std::vector<float> prev_u;
    float prev_ring_u = 0.0f;
    for (int s = 0; s <= segments; ++s) {
        const float u = static_cast<float>(s) / static_cast<float>(segments);
        const glm::vec3 centre = (1 - u) * (1 - u) * p0 + 2.0f * (1 - u) * u * pm + u * u * pt;
        glm::vec3 t = 2.0f * (1 - u) * (pm - p0) + 2.0f * u * (pt - pm);
        if (glm::dot(t, t) < 0.0001f) t = UP;
        t = glm::normalize(t);
        // The tangent's sideways part points along `lean` at every step, so this side vector is
        // the same for each ring and the tube does not twist. The table's stems lean by 10 degrees
        // or more, well clear of the direction where `side_of` changes its reference axis.
        const glm::vec3 b = side_of(t);
        const glm::vec3 n = glm::normalize(glm::cross(b, t));
        const float radius = 0.0022f + (0.0014f - 0.0022f) * u;
        std::vector<Vertex> ring(4);
        for (int j = 0; j < 4; ++j) {
            // The quarter-turn steps start at 45 degrees, so the four corners lie diagonally
            // between the side vectors b and n.
            const float a = static_cast<float>(j) * PI * 0.5f + PI * 0.25f;
            const glm::vec3 dir = glm::normalize(b * std::cos(a) + n * std::sin(a));
            ring[j] = {centre + dir * radius, dir, {}, {}};
        }
        if (s > 0) {
            join_rings(out, prev, ring, [&](Vertex& v, bool current, int index) {
                const float ring_u = current ? u : prev_ring_u;
                v.uv = {ring_u, 0.25f * static_cast<float>(index)};
                // The 1 in the first component marks a stem vertex and the second runs from 0 at
                // the root to 1 at the tip. The pod below uses 2, and the dome in `build_sphagnum`
                // 0.
                v.uv2 = {1.0f, ring_u};
            });
        }
        prev = std::move(ring);
        prev_ring_u = u;
    }

    // The seed pod at the tip, nodding outward and a little down.
    const glm::vec3 d = glm::normalize(0.75f * glm::normalize(pt - pm) + 0.55f * lean - 0.35f * UP);
    const glm::vec3 pb = side_of(d);
    const glm::vec3 pn = glm::normalize(glm::cross(pb, d));
    struct PodRing {
        float v, distance, radius;
    };
    constexpr PodRing POD[4] = {
        {0.0f, 0.0f, 0.0016f}, {0.35f, 0.0045f, 0.0042f}, {0.7f, 0.0095f, 0.0034f}, {1.0f, 0.0135f, 0.0006f}};
    // `prev` still holds the stem's last ring of four vertices. Without clearing it, the first pod
    // ring would be joined to it, and with six pod segments `join_rings` would read past its end.
    prev.clear();
    float prev_v = 0.0f;
    for (const PodRing& pr : POD) {
        std::vector<Vertex> ring(pod_segments);
        for (int s = 0; s < pod_segments; ++s) {
            const float a = static_cast<float>(s) / static_cast<float>(pod_segments) * TWO_PI;
            const glm::vec3 dir = glm::normalize(pb * std::cos(a) + pn * std::sin(a));
            ring[s] = {pt + d * pr.distance + dir * pr.radius, dir, {}, {}};
        }
        if (!prev.empty()) {
            join_rings(out, prev, ring, [&](Vertex& v, bool current, int index) {
                const float ring_v = current ? pr.v : prev_v;
                v.uv = {ring_v, static_cast<float>(index) / static_cast<float>(pod_segments)};
                v.uv2 = {2.0f, ring_v};
            });
        }
        prev = std::move(ring);
        prev_v = pr.v;
    }
}

// Per-triangle tangents along the first texture coordinate's u, made orthogonal to each vertex normal;
// w is the handedness of (normal, tangent, bitangent). Triangles whose coordinates do not span take a
// tangent at right angles to the normal.
void generate_tangents(MossMeshData& m) {
    const auto& p = m.mesh.positions;
    const auto& n = m.mesh.normals;
    const auto& uv = m.mesh.uvs;
    m.tangents.resize(p.size());
    // Each triangle writes the tangents of its own three vertices, which works because the list is
    // not indexed yet. On welded data, a shared vertex would keep just the last triangle's result.
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
        const glm::vec3 e1 = p[i + 1] - p[i], e2 = p[i + 2] - p[i];
        const glm::vec2 d1 = uv[i + 1] - uv[i], d2 = uv[i + 2] - uv[i];
        const float det = d1.x * d2.y - d2.x * d1.y;
        glm::vec3 t(0.0f), bt(0.0f);
        // The determinant is twice the signed area of the triangle in texture space. Near zero the
        // division would blow up, so t and bt stay zero; the loop below then falls back to
        // `side_of` and w comes out as 1.
        if (std::abs(det) > 1e-12f) {
            t = (e1 * d2.y - e2 * d1.y) / det;
            bt = (e2 * d1.x - e1 * d2.x) / det;
        }
        for (size_t k = i; k < i + 3; ++k) {
            // Subtracting the part along the normal leaves the tangent in the surface plane. The
            // three corners can have different normals, so they can end with different tangents
            // although they share t.
            glm::vec3 tk = t - n[k] * glm::dot(n[k], t);
            if (glm::dot(tk, tk) < 1e-14f) tk = side_of(n[k]);
            tk = glm::normalize(tk);
            const float w = glm::dot(glm::cross(n[k], tk), bt) < 0.0f ? -1.0f : 1.0f;
            m.tangents[k] = glm::vec4(tk, w);
        }
    }
}

// The render arrays of built data: the second coordinate set in the vertex colour's red and green.
engine::MeshData to_mesh_data(const MossMeshData& data) {
    // Without a second coordinate set, red and green stay 0. Green can be negative, since the dome
    // builders store the height there, down to −0.08 at the bottom of the pincushion. Tangents
    // remain in `data` and are not part of the result.
    engine::MeshData md = data.mesh;
    md.colors.assign(md.positions.size(), glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    for (size_t i = 0; i < data.uv2.size() && i < md.colors.size(); ++i)
        md.colors[i] = glm::vec4(data.uv2[i], 1.0f, 1.0f);
    return md;
}

// The same triangles as an indexed mesh, each set of equal corners (position, normal, coordinates and
// colour within rounding) stored once, in the order of their first use.
engine::MeshData weld(engine::MeshData flat) {
    // The input needs normals, coordinates and colours for every position, which `to_mesh_data`
    // ensures for colours. Its own indices, if any, are ignored.
    engine::MeshData out;
    out.winding = flat.winding;
    std::map<std::array<int64_t, 12>, uint32_t> seen;
    // Values are compared as whole multiples of a step, so 0.125 at 1e-6 becomes 125000. This
    // merges the dome's seam, where angles 0 and 2 pi differ by float noise. Two nearly equal
    // values on either side of a rounding boundary stay separate, which costs an extra vertex but
    // leaves the shape intact.
    const auto q = [](float v, float step) { return static_cast<int64_t>(std::llround(v / step)); };
    for (size_t i = 0; i < flat.positions.size(); ++i) {
        const glm::vec3 p = flat.positions[i], n = flat.normals[i];
        const glm::vec2 uv = flat.uvs[i];
        const glm::vec4 c = flat.colors[i];
        const std::array<int64_t, 12> key = {q(p.x, 1e-6f), q(p.y, 1e-6f), q(p.z, 1e-6f),  q(n.x, 1e-5f),
                                             q(n.y, 1e-5f), q(n.z, 1e-5f), q(uv.x, 1e-6f), q(uv.y, 1e-6f),
                                             q(c.r, 1e-6f), q(c.g, 1e-6f), q(c.b, 1e-6f),  q(c.a, 1e-6f)};
        // The candidate index is the current vertex count. If the key exists, `emplace` leaves the
        // stored index alone, and the corner reuses the vertex that came first.
        const auto [at, added] = seen.emplace(key, static_cast<uint32_t>(out.positions.size()));
        if (added) {
            out.positions.push_back(p);
            out.normals.push_back(n);
            out.uvs.push_back(uv);
            out.colors.push_back(c);
        }
        out.indices.push_back(at->second);
    }
    return out;
}

std::shared_ptr<engine::Mesh> mesh_of(engine::MeshData data) {
    auto mesh = std::make_shared<engine::Mesh>();
    if (!mesh->set_data(std::move(data))) return nullptr;
    return mesh;
}

// The far material tells the species of a stand-in by its vertex colour's red: 0 pincushion, 0.5 sheet
// moss, 1 sphagnum.
float far_species_code(int species) {
    return species == 150 ? 0.5f : species == 200 ? 1.0f : 0.0f;
}

MossMeshData finish(MossMeshData m) {
    m.mesh.winding = engine::Winding::Clockwise;
    generate_tangents(m);
    return m;
}

}  // namespace

float MossMeshFactory::far_flatten(int species) {
    return species == 150 ? 0.8f : species == 200 ? 0.65f : 0.6f;
}

bool MossMeshFactory::is_mobile_platform() {
    return engine::platform().is_mobile_os();
}

double MossMeshFactory::_fract(double x) {
    // Rounding down, not toward zero, keeps negative input in range: −0.25 gives 0.75. `_hash_2d`
    // needs this because its sine is negative about half the time.
    return x - std::floor(x);
}

double MossMeshFactory::_hash_2d(int x, int y) {
    return _fract(std::sin(12.9898 * x + 78.233 * y) * 43758.5453);
}

MossMeshData MossMeshFactory::build_pincushion(MeshQuality quality, bool mobile) {
    struct Settings {
        int shells;
        float fuzz;
        int S, K;
    };
    // HIGH, and AUTO off mobile, keep these defaults: 5 shells of 2 × 24 × 11 triangles, 2640 in
    // all. LOW has 100. The platform flag matters to AUTO alone.
    Settings st{5, 0.019f, 24, 12};
    if (quality == MeshQuality::LOW) st = {1, 0.0f, 10, 6};
    if (quality == MeshQuality::MID) st = {2, 0.018f, 14, 8};
    if (quality == MeshQuality::AUTO && mobile) st = {2, 0.022f, 12, 7};

    MossMeshData m;
    const Dome& d = PINCUSHION_DOME;
    for (int shell = 0; shell < st.shells; ++shell) {
        // Five shells get t = 0, 0.25, 0.5, 0.75 and 1, from the inner to the outer. A single
        // shell is handled apart because the division would be 0 / 0.
        const float t = st.shells == 1 ? 0.0f : static_cast<float>(shell) / static_cast<float>(st.shells - 1);
        add_dome(m, d, st.S, st.K, true, [&](const Corner& c) {
            // The fuzz grows from nothing at y = −0.015 to its full length at 0.85 × ht.
            const float mask = std::pow(std::clamp((c.ring_y + 0.015f) / (0.85f * d.ht), 0.0f, 1.0f), 0.75f);
            // At the rim the mask is (0.015 / 0.07225)^0.75, about 0.31, so the outermost desktop
            // shell moves out by about 0.006 there and by the full 0.019 at the top. Clamping
            // comes before the power, since a negative base with a fractional exponent gives NaN.
            // Coordinates use the unpushed point, so a spot keeps the same ones through all
            // shells.
            return Vertex{c.p + c.n * (t * st.fuzz * mask), c.n, {c.p.x, c.p.z}, {t, c.p.y}};
        });
    }
    return finish(std::move(m));
}

MossMeshData MossMeshFactory::build_sheet(MeshQuality quality, bool mobile) {
    int S = 36, K = 12;
    if (quality == MeshQuality::LOW) S = 12, K = 5;
    if (quality == MeshQuality::MID) S = 18, K = 8;
    if (quality == MeshQuality::AUTO && mobile) S = 14, K = 6;
    MossMeshData m;
    // A round rim would map to about 0.045 to 0.955 in the texture. The sheet's lobes reach
    // further and can pass 1 slightly, so its coordinates are not confined to 0 to 1.
    const float span = 2.2f * SHEET_DOME.r;
    add_dome(m, SHEET_DOME, S, K, false, [&](const Corner& c) {
        return Vertex{c.p, c.n, {0.5f + c.p.x / span, 0.5f + c.p.z / span}, {}};
    });
    return finish(std::move(m));
}

MossMeshData MossMeshFactory::build_sphagnum(MeshQuality quality, bool mobile) {
    struct Settings {
        int S, K;
        std::vector<int> stems;
        int stem_segments, pod_segments;
    };
    // `stems` holds 1-based numbers into `STEMS`, so valid entries are 1 to 5. The defaults give
    // 360 dome triangles plus 5 × (32 + 36) for stems and pods, 700 in total; LOW comes to 48 + 2
    // × (16 + 24) = 128.
    Settings st{20, 10, {1, 2, 3, 4, 5}, 4, 6};
    if (quality == MeshQuality::LOW) st = {8, 4, {1, 3}, 2, 4};
    if (quality == MeshQuality::MID || (quality == MeshQuality::AUTO && mobile)) st = {12, 6, {1, 2, 3}, 3, 4};

    MossMeshData m;
    const Dome& d = SPHAGNUM_DOME;
    const float span = 2.2f * d.r;
    // The dome must write `uv2` even though its part code is 0: the stems that follow always
    // append theirs, and the entries would otherwise slide onto the wrong vertices.
    add_dome(m, d, st.S, st.K, true, [&](const Corner& c) {
        return Vertex{c.p, c.n, {0.5f + c.p.x / span, 0.5f + c.p.z / span}, {0.0f, c.p.y}};
    });
    for (const int stem : st.stems) add_stem(m, STEMS[stem - 1], d.ht, st.stem_segments, st.pod_segments);
    return finish(std::move(m));
}

std::shared_ptr<engine::Mesh> MossMeshFactory::to_mesh(const MossMeshData& data) {
    return mesh_of(to_mesh_data(data));
}

MossMeshData MossMeshFactory::build_far(int species) {
    return build_fan(species, glm::vec3(FAR_SPREAD, far_flatten(species), FAR_SPREAD));
}

MossMeshData MossMeshFactory::build_fan(int species, const glm::vec3& scale) {
    const Dome& dome = species == 150 ? SHEET_DOME : species == 200 ? SPHAGNUM_DOME : PINCUSHION_DOME;
    MossMeshData out;
    // The first ring of a two-ring dome runs from the top pole to the rim at height 0: one fan.
    add_dome(out, dome, FAR_SEGMENTS, 2, false, [&](const Corner& c) {
        const glm::vec3 p = c.p * scale;
        // Normals are divided by the scale, as a stretched surface requires, so no component of
        // `scale` may be 0. Texture coordinates come from the unscaled point and do not change
        // with the spread.
        return Vertex{
            p, glm::normalize(c.n / scale), {0.5f + c.p.x / (2.2f * dome.r), 0.5f + c.p.z / (2.2f * dome.r)}, {}};
    });
    // `add_dome` has produced 16 triangles, the upper 8 first. Keeping 8 × 3 = 24 vertices drops
    // the lower half, and tangents are generated after the cut so that their count matches.
    const size_t fan = static_cast<size_t>(FAR_TRIANGLES) * 3;
    out.mesh.positions.resize(fan);
    out.mesh.normals.resize(fan);
    out.mesh.uvs.resize(fan);
    generate_tangents(out);
    out.mesh.winding = engine::Winding::Clockwise;
    return out;
}

std::shared_ptr<engine::Mesh> MossMeshFactory::create_far_mesh(int species) {
    // Indexed: the fan's triangles share the pole and the rim, so a tuft shades S + 1 vertices, not 3 S.
    engine::MeshData md = to_mesh_data(build_far(species));
    // Replaces the packed colours before welding, because `weld` compares and copies them.
    // Afterwards they would no longer match the reduced vertex count.
    md.colors.assign(md.positions.size(), glm::vec4(far_species_code(species), 0.0f, 1.0f, 1.0f));
    return mesh_of(weld(std::move(md)));
}

bool MossMeshFactory::reaches_above_origin(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    // The small negative margin keeps triangles that merely touch height 0, whose rim is a hair
    // below it in float. With an even K, the band just under the rim therefore stays as well.
    return std::max({a.y, b.y, c.y}) > -1e-4f;
}

std::shared_ptr<engine::Mesh> MossMeshFactory::create_caster_mesh(int species) {
    return mesh_of(weld(to_mesh_data(build_fan(species, glm::vec3(1.0f)))));
}

std::shared_ptr<engine::Mesh> MossMeshFactory::create_mid_mesh(int species) {
    const bool mobile = is_mobile_platform();
    const MossMeshData low = species == 150   ? build_sheet(MeshQuality::LOW, mobile)
                             : species == 200 ? build_sphagnum(MeshQuality::LOW, mobile)
                                              : build_pincushion(MeshQuality::LOW, mobile);
    engine::MeshData flat = to_mesh_data(low);
    engine::MeshData upper;
    upper.winding = flat.winding;
    // For the pincushion, 70 of the 100 LOW triangles remain, and welding turns their 210 corners
    // into about 41 vertices. Whole triangles are copied, so the kept surface has an open lower
    // edge.
    for (size_t i = 0; i + 2 < flat.positions.size(); i += 3) {
        if (!reaches_above_origin(flat.positions[i], flat.positions[i + 1], flat.positions[i + 2])) continue;
        for (size_t k = i; k < i + 3; ++k) {
            upper.positions.push_back(flat.positions[k]);
            upper.normals.push_back(flat.normals[k]);
            upper.uvs.push_back(flat.uvs[k]);
            upper.colors.push_back(flat.colors[k]);
        }
    }
    return mesh_of(weld(std::move(upper)));
}

std::shared_ptr<engine::Mesh> MossMeshFactory::create_pincushion_mesh(MeshQuality quality) {
    return to_mesh(build_pincushion(quality, is_mobile_platform()));
}
std::shared_ptr<engine::Mesh> MossMeshFactory::create_sheet_mesh(MeshQuality quality) {
    return to_mesh(build_sheet(quality, is_mobile_platform()));
}
std::shared_ptr<engine::Mesh> MossMeshFactory::create_sphagnum_mesh(MeshQuality quality) {
    return to_mesh(build_sphagnum(quality, is_mobile_platform()));
}

engine::Image MossMeshFactory::generate_moss_noise_image() {
    // SIZE must equal CELLS × CELL, or the cell lookup and the wrap-around below stop lining up
    // with the image.
    constexpr int SIZE = 256, CELLS = 16, CELL = 16;
    // One jittered feature point per cell, kept away from the cell's edges.
    glm::vec2 feature[CELLS][CELLS];
    for (int gy = 0; gy < CELLS; ++gy)
        for (int gx = 0; gx < CELLS; ++gx) {
            const double h1 = _hash_2d(gx, gy), h2 = _hash_2d(gx + 37, gy + 91);
            // The offset within a cell runs from 0.15 to 0.85 of its width, 2.4 to 13.6 texels.
            feature[gy][gx] = {static_cast<float>((gx + 0.15 + 0.7 * h1) * CELL),
                               static_cast<float>((gy + 0.15 + 0.7 * h2) * CELL)};
        }
    engine::Image img(SIZE, SIZE);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            const int cx = x / CELL, cy = y / CELL;
            float nearest = 32.0f;
            // Looking one cell around is enough: a point two cells away is at least 18.4 texels
            // off, and the red channel has already dropped to 0 at 12. Weaker jitter limits or a
            // wider falloff would need this checked again.
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) {
                    // A neighbour beyond an edge is the cell on the opposite edge, shifted by the tile.
                    int nx = cx + ox, ny = cy + oy;
                    glm::vec2 shift(0.0f);
                    // At x = 0 the left neighbour is cell 15, whose point lies between 242.4 and
                    // 253.6. Shifted by −256 it lands between −13.6 and −2.4, just as it does in a
                    // repeated tile.
                    if (nx < 0) nx += CELLS, shift.x = -SIZE;
                    if (nx >= CELLS) nx -= CELLS, shift.x = SIZE;
                    if (ny < 0) ny += CELLS, shift.y = -SIZE;
                    if (ny >= CELLS) ny -= CELLS, shift.y = SIZE;
                    nearest = std::min(nearest, glm::length(feature[ny][nx] + shift - glm::vec2(x, y)));
                }
            // Three whole periods fit the tile in each direction, so the wave continues smoothly
            // over the edges. The sum and halving move it from −1..1 to 0..1.
            const double g =
                (std::sin(x * 2.0 * std::numbers::pi / SIZE * 3.0) * std::cos(y * 2.0 * std::numbers::pi / SIZE * 3.0) +
                 1.0) *
                0.5;
            const double b = _fract(std::sin(12.9898 * x + 78.233 * y) * 43758.5453);
            // Clamped first, because converting a double outside the byte's range is undefined.
            // The fraction is cut off, so a distance of 6 texels gives 127.5 and is stored as 127.
            const auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
            uint8_t* px = img.pixel(x, y);
            px[0] = byte((1.0 - std::clamp(nearest / 12.0, 0.0, 1.0)) * 255.0);
            px[1] = byte(g * 255.0);
            px[2] = byte(b * 255.0);
            px[3] = byte((0.6 * b + 0.4 * g) * 255.0);
        }
    return img;
}

std::shared_ptr<engine::Texture> MossMeshFactory::generate_moss_noise_texture() {
    auto texture = engine::Texture::from_image(generate_moss_noise_image());
    // A null texture is passed on to the caller. Repeat wrapping is what lets the matched edges of
    // the image meet.
    if (texture) {
        texture->filter = engine::TextureFilter::LinearMipmap;
        texture->wrap = engine::TextureWrap::Repeat;
    }
    return texture;
}

}  // namespace verdantia::game
