/*
 * Turns the moss state of the surface nodes into packed transforms and colours, one float buffer
 * per species. Visible nodes are first split into three index lists; each list then goes through
 * one pass that counts tufts per node, sizes the buffer once and fills it in parallel. A node
 * yields a main tuft and, above set masses, one or two smaller ones beside it. The counting rule
 * and the conditions that guard the writes must agree, because each node writes into slots
 * reserved for it beforehand.
 */
#include "sim/moss/moss_instance_buffers.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

#include "sim/core/parallel.hpp"
#include "sim/terrain/surface_graph.hpp"

namespace verdantia::sim {

namespace {

// The last number is the height against the width: at 1.15 the up axis is 15% longer than the side
// axes, while the sheet style's 0.85 makes its tufts lie flatter.
constexpr MossTuftStyle PINCUSHION_STYLE{{0.065f, 0.135f, 0.065f, 1.0f}, {0.13f, 0.12f, 0.05f, 1.0f}, 1.15f};
constexpr MossTuftStyle SHEET_STYLE{{0.12f, 0.16f, 0.05f, 1.0f}, {0.15f, 0.13f, 0.04f, 1.0f}, 0.85f};
constexpr MossTuftStyle SPHAGNUM_STYLE{{0.065f, 0.14f, 0.07f, 1.0f}, {0.13f, 0.08f, 0.03f, 1.0f}, 1.05f};

// Thresholds are strict, so a mass of exactly 50 still gives one tuft. Mass 70 gives two tufts on
// desktop and one on mobile; mass 150 gives three and two, since mobile has no accent tuft.
constexpr float SATELLITE_MASS = 50.0f;
constexpr float SATELLITE_MASS_MOBILE = 90.0f;
constexpr float ACCENT_MASS = 140.0f;
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// Tufts on a wall: 0 where the stone faces up or down by more than WALL_UPRIGHT_FULL (the normal's
// |y|), 1 on a vertical wall, smooth between WALL_UPRIGHT_STEEP and WALL_UPRIGHT_FULL. A wall's tufts
// shrink by WALL_SHRINK, its side tufts by WALL_SIDE_SHRINK more.
constexpr float WALL_UPRIGHT_STEEP = 0.3f;
constexpr float WALL_UPRIGHT_FULL = 0.75f;
constexpr float WALL_SHRINK = 0.4f;
constexpr float WALL_SIDE_SHRINK = 0.55f;

// An inverted smoothstep on |y|, so an overhang counts like a floor of the same tilt. At |y| =
// 0.525, t is 0.5 and the share is 0.5.
float wall_share(const glm::vec3& up) {
    const float t = std::clamp((std::abs(up.y) - WALL_UPRIGHT_STEEP) / (WALL_UPRIGHT_FULL - WALL_UPRIGHT_STEEP), 0.0f, 1.0f);
    return 1.0f - t * t * (3.0f - 2.0f * t);
}

// Floor, not truncation, keeps negative input in range: -0.25 gives 0.75.
double fract(double x) {
    return x - std::floor(x);
}

// Per-node pseudo-random values: a fixed function of the node index, so a tuft keeps its look from
// tick to tick however the other nodes change.
struct TuftRandom {
    // r1 sets the main angle, r2 and r3 the shift along the surface, r3 also the satellite's size,
    // and r4 the size of all the node's tufts.
    float r1, r2, r3, r4;
};
// Computed in double because the products reach tens of thousands, where a float's fraction moves
// in steps of 1/256 and would look banded. Node 0 gets zero for all four values, as sin 0 is 0.
TuftRandom tuft_random(int32_t i) {
    const double x = static_cast<double>(i);
    return {static_cast<float>(fract(std::sin(12.9898 * x) * 43758.5453)),
            static_cast<float>(fract(std::sin(78.233 * x) * 43758.5453)),
            static_cast<float>(fract(std::sin(37.719 * x) * 28913.2847)),
            static_cast<float>(fract(std::sin(91.137 * x) * 31415.9265))};
}

struct TuftFrame {
    glm::vec3 up, right, forward;
};
// Builds an orthonormal frame around the normal. A zero normal falls back to straight up, since
// normalizing it would give NaN. Where the normal is within about 1.8° of vertical, the cross
// product with Y nearly vanishes, so X is used instead. Taking forward as right × up keeps the
// axes right-handed, so tufts are not mirrored.
TuftFrame tuft_frame(const glm::vec3& n) {
    TuftFrame f;
    f.up = glm::dot(n, n) > 0.001f ? glm::normalize(n) : glm::vec3(0.0f, 1.0f, 0.0f);
    glm::vec3 right = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), f.up);
    if (glm::dot(right, right) < 0.001f) right = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), f.up);
    f.right = glm::normalize(right);
    f.forward = glm::normalize(glm::cross(f.right, f.up));
    return f;
}

// A fixed turn by `offset` radians added to a tuft's main angle α: with c = cos α and s = sin α,
// cos(α + offset) and sin(α + offset) by the angle-sum rule.
struct Turn {
    // These belong to the fixed offset; the tuft's own cosine and sine arrive as `ca` and `sa`.
    float c, s;
    explicit Turn(float offset) : c(std::cos(offset)), s(std::sin(offset)) {}
    // right cos(α + offset) + forward sin(α + offset)
    [[nodiscard]] glm::vec3 apply(const TuftFrame& f, float ca, float sa) const {
        return f.right * (ca * c - sa * s) + f.forward * (sa * c + ca * s);
    }
    // −right sin(α + offset) + forward cos(α + offset)
    [[nodiscard]] glm::vec3 apply_normal(const TuftFrame& f, float ca, float sa) const {
        return -f.right * (sa * c + ca * s) + f.forward * (ca * c - sa * s);
    }
};

}  // namespace

// Any species other than sheet or sphagnum gets the pincushion style, the same fallback that sorts
// nodes into the lists.
const MossTuftStyle& moss_tuft_style(int32_t species) {
    if (species == MOSS_SHEET) return SHEET_STYLE;
    if (species == MOSS_SPHAGNUM) return SPHAGNUM_STYLE;
    return PINCUSHION_STYLE;
}

template <class Flag>
MossInstanceLists make_moss_instance_lists(int count, std::span<const float> moss, std::span<const int32_t> moss_type,
                                           std::span<const Flag> hidden) {
    MossInstanceLists lists;
    // Flags count only if they cover every node; a shorter span is ignored whole, so nothing is
    // hidden and nothing is read past its end.
    const bool use_hidden = static_cast<int64_t>(hidden.size()) >= count;
    for (int i = 0; i < count; ++i) {
        // Written as a negation so that a NaN mass is skipped too.
        if (!(moss[i] > MOSS_VISIBLE_MASS)) continue;
        if (use_hidden && hidden[i] != 0) continue;
        if (moss_type[i] == MOSS_SHEET)
            lists.sheet.push_back(i);
        else if (moss_type[i] == MOSS_SPHAGNUM)
            lists.sphagnum.push_back(i);
        else
            lists.pincushion.push_back(i);
    }
    return lists;
}

// Applies the same rule as `tufts_of` in the buffer builder, so a change to one must be made in
// the other. Masses 60, 100 and 150 give 2 + 2 + 3 = 7 instances on desktop and 1 + 2 + 2 = 5 on
// mobile.
int moss_instance_count(std::span<const int32_t> indices, std::span<const float> moss, bool mobile) {
    int n = 0;
    for (const int32_t i : indices) {
        const float m = moss[i];
        n += 1;
        if (mobile) {
            n += m > SATELLITE_MASS_MOBILE ? 1 : 0;
        } else {
            n += m > SATELLITE_MASS ? 1 : 0;
            n += m > ACCENT_MASS ? 1 : 0;
        }
    }
    return n;
}

// Writes 16 floats without a bounds check: the caller must have sized the buffer for `index`.
void _write_instance_explicit(std::span<float> buffer, int index, const glm::vec3& origin, const glm::vec3& x_axis,
                              const glm::vec3& y_axis, const glm::vec3& z_axis, const glm::vec4& color) {
    float* o = buffer.data() + static_cast<size_t>(index) * MOSS_FLOATS_PER_INSTANCE;
    // The axes are the columns of a 3×4 matrix stored by rows, so the first four floats are the x
    // components of the three axes and of the origin.
    for (int row = 0; row < 3; ++row) {
        o[row * 4 + 0] = x_axis[row];
        o[row * 4 + 1] = y_axis[row];
        o[row * 4 + 2] = z_axis[row];
        o[row * 4 + 3] = origin[row];
    }
    o[12] = color.r;
    o[13] = color.g;
    o[14] = color.b;
    o[15] = color.a;
}

// Works out the rotation from `angle` itself, then sinks the anchor by `depth` against `up`. The
// three directions should be unit and perpendicular, or the tuft is sheared.
void _write_instance(std::span<float> buffer, int index, const glm::vec3& anchor, const glm::vec3& up,
                     const glm::vec3& right, const glm::vec3& forward, float angle, float depth, float size,
                     float aspect, const glm::vec4& color) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const glm::vec3 rotated_right = right * c + forward * s;
    const glm::vec3 rotated_forward = -right * s + forward * c;
    _write_instance_explicit(buffer, index, anchor - up * depth, rotated_right * size, up * (size * aspect),
                             rotated_forward * size, color);
}

// Every index must be valid in the positions, normals and masses; a node beyond the end of
// `new_water` counts as dry. `m_type` only picks the style and filters nothing.
std::vector<float> _build_moss_instance_buffer(std::span<const int32_t> indices, int32_t m_type,
                                               std::span<const glm::vec3> positions, std::span<const glm::vec3> normals,
                                               std::span<const float> new_moss, std::span<const float> new_water,
                                               bool mobile) {
    std::vector<float> buffer;
    if (indices.empty()) return buffer;
    const float satellite_mass = mobile ? SATELLITE_MASS_MOBILE : SATELLITE_MASS;
    const auto tufts_of = [&](float mass) {
        return 1 + (mass > satellite_mass ? 1 : 0) + (!mobile && mass > ACCENT_MASS ? 1 : 0);
    };
    // Each node's first instance, so that nodes can be written in any order into a buffer sized once.
    std::vector<int> first(indices.size() + 1, 0);
    // A running sum: desktop masses 60, 150 and 20 give 0, 2, 5, 6, so the second node owns
    // instances 2 to 4 and the buffer holds 6.
    for (size_t k = 0; k < indices.size(); ++k) first[k + 1] = first[k] + tufts_of(new_moss[indices[k]]);
    buffer.resize(static_cast<size_t>(first.back()) * MOSS_FLOATS_PER_INSTANCE);

    const MossTuftStyle& style = moss_tuft_style(m_type);
    // The satellite and accent tufts turn by fixed angles from the main tuft's: their directions come
    // from the main angle's cosine and sine by the angle-sum rule instead of four more evaluations.
    const Turn satellite_turn(0.33f * TWO_PI), satellite_axes_turn(0.33f * TWO_PI + 1.2f);
    // Side tufts stand about 119° and 241° round from the main angle; the extra 1.2 and 2.1
    // radians turn their own axes, so they do not look like shifted copies.
    const Turn accent_turn(0.67f * TWO_PI), accent_axes_turn(0.67f * TWO_PI + 2.1f);

    // Needs no lock: each node writes only its own slots, from `first[k]` up to `first[k + 1]`,
    // and the shared inputs are only read.
    parallel_for(size_t{0}, indices.size(), size_t{256}, [&](size_t range_begin, size_t range_end) {
        for (size_t k = range_begin; k != range_end; ++k) {
            const int32_t i = indices[k];
            int out = first[k];
            const float mass = new_moss[i];
            const float water = static_cast<size_t>(i) < new_water.size() ? new_water[i] : 0.0f;
            const glm::vec3& p = positions[i];
            const TuftFrame f = tuft_frame(normals[i]);
            const TuftRandom r = tuft_random(i);
            // Up to 0.06 either way along each tangent, with no part along `up`, so the shift does
            // not lift the tuft.
            const glm::vec3 jitter = (f.right * (r.r2 - 0.5f) + f.forward * (r.r3 - 0.5f)) * 0.12f;

            // Size: a smooth rise from a speck at mass 3 to full size at 130, then a little more to 255.
            const float t = std::clamp((mass - 3.0f) / 130.0f, 0.0f, 1.0f);
            // Mass 68 gives t = 0.5 and a size of 0.06 + 0.495 = 0.555 before the random factor of
            // 0.85 to 1.15. This rise ends at mass 133.
            const float smooth = t * t * (3.0f - 2.0f * t);
            const float mature = std::clamp((mass - 130.0f) / 125.0f, 0.0f, 1.0f) * 0.2f;
            float base = (0.06f + 0.99f * smooth + mature) * (0.85f + 0.3f * r.r4);

            // Dry moss is browner and shrinks a little.
            const float h = std::clamp(water * 1.6f, 0.0f, 1.0f);
            // `h` saturates at a hydration of 0.625, so wetter nodes all take the full wet colour.
            const glm::vec4 color = style.dry_color + (style.wet_color - style.dry_color) * h;
            base *= 0.82f + 0.18f * h;
            // On a steep wall a full-sized tuft stands off the stone like a bubble: there the tufts stay
            // smaller, and their side tufts smaller still, so a wall carries a thin, close carpet.
            const float wall = wall_share(f.up);
            // A vertical wall leaves 0.6 of the size, and its side tufts 0.6 × 0.45 = 0.27 before
            // their own factors.
            base *= 1.0f - WALL_SHRINK * wall;
            const float side_scale = 1.0f - WALL_SIDE_SHRINK * wall;
            const float aspect = style.height_aspect;
            // Bounds the sinking depth: the main tuft goes at least 0.008 and at most 0.032 into
            // the stone, whatever its size.
            const float k_embed = std::clamp(base, 0.25f, 1.0f);

            const float alpha = r.r1 * TWO_PI;
            const float ca = std::cos(alpha), sa = std::sin(alpha);
            const glm::vec3 rotated_right = f.right * ca + f.forward * sa;
            const glm::vec3 rotated_forward = -f.right * sa + f.forward * ca;
            _write_instance_explicit(buffer, out++, p + jitter - f.up * (0.032f * k_embed), rotated_right * base,
                                     f.up * (base * aspect), rotated_forward * base, color);

            // `place` sets the direction from the node and `axes` the tuft's own orientation.
            // `out` is captured by reference, so each call takes the node's next slot.
            const auto side_tuft = [&](const Turn& place, const Turn& axes, float reach, float jitter_share,
                                       float depth, float size) {
                const glm::vec3 origin = p + jitter * jitter_share + place.apply(f, ca, sa) * reach - f.up * depth;
                const glm::vec3 x = axes.apply(f, ca, sa) * size;
                const glm::vec3 z = axes.apply_normal(f, ca, sa) * size;
                _write_instance_explicit(buffer, out++, origin, x, f.up * (size * aspect), z, color);
            };
            if (mass > satellite_mass) {
                // Fades the tuft in as mass passes the threshold instead of popping it up at full
                // size: on desktop it starts at 0.05, is 0.5 at mass 67.5 and full at 85.
                const float factor = std::clamp((mass - satellite_mass) / 35.0f, 0.05f, 1.0f);
                side_tuft(satellite_turn, satellite_axes_turn, 0.08f, 0.6f, 0.028f * k_embed,
                          base * (0.68f + 0.18f * r.r3) * factor * side_scale);
            }
            // Must match the accent condition in `tufts_of`; otherwise the write would run into
            // the next node's slots or leave a zeroed instance.
            if (!mobile && mass > ACCENT_MASS) {
                const float factor = std::clamp((mass - ACCENT_MASS) / 40.0f, 0.05f, 1.0f);
                side_tuft(accent_turn, accent_axes_turn, 0.06f, 0.4f, 0.025f * k_embed,
                          base * 0.52f * factor * side_scale);
            }
        }
    });
    return buffer;
}

template <class Flag>
MossInstanceBuffers build_moss_instance_buffers(int count, std::span<const glm::vec3> positions,
                                                std::span<const glm::vec3> normals, std::span<const float> moss,
                                                std::span<const int32_t> moss_type, std::span<const Flag> hidden,
                                                std::span<const float> moisture, std::span<const float> water,
                                                bool mobile) {
    MossInstanceBuffers b;
    if (count <= 0) return b;
    const MossInstanceLists lists = make_moss_instance_lists(count, moss, moss_type, hidden);
    // Moisture is used only when it covers every node; otherwise the water values take its place
    // for all nodes, never a mix of both.
    const std::span<const float> hydration = static_cast<int64_t>(moisture.size()) >= count ? moisture : water;
    b.buf_100 =
        _build_moss_instance_buffer(lists.pincushion, MOSS_PINCUSHION, positions, normals, moss, hydration, mobile);
    b.buf_150 = _build_moss_instance_buffer(lists.sheet, MOSS_SHEET, positions, normals, moss, hydration, mobile);
    b.buf_200 = _build_moss_instance_buffer(lists.sphagnum, MOSS_SPHAGNUM, positions, normals, moss, hydration, mobile);
    // Derived from the buffer sizes, so the counts cannot disagree with what was written.
    b.count_100 = static_cast<int>(b.buf_100.size() / MOSS_FLOATS_PER_INSTANCE);
    b.count_150 = static_cast<int>(b.buf_150.size() / MOSS_FLOATS_PER_INSTANCE);
    b.count_200 = static_cast<int>(b.buf_200.size() / MOSS_FLOATS_PER_INSTANCE);
    return b;
}

// Builds from the graph's current arrays without running a tick. It hides nodes by `is_pool`,
// whereas the tick passes `is_submerged_deep`, so the two can show different nodes. It takes no
// lock itself, and the arrays must not change while it reads them.
MossInstanceBuffers rebuild_buffers(const SurfaceGraph& graph, bool mobile) {
    const int count = graph.get_safe_node_count();
    if (count <= 0) return {};
    return build_moss_instance_buffers<int32_t>(count, graph.positions, graph.normals, graph.moss, graph.moss_type,
                                                graph.is_pool, graph.moisture, graph.water, mobile);
}

// The template bodies live in this source file, so other files can link only against the flag
// types instantiated here: bytes for the tick, 32-bit integers for the graph's pool flags. A new
// flag type needs its own pair.
template MossInstanceLists make_moss_instance_lists<uint8_t>(int, std::span<const float>, std::span<const int32_t>,
                                                             std::span<const uint8_t>);
template MossInstanceLists make_moss_instance_lists<int32_t>(int, std::span<const float>, std::span<const int32_t>,
                                                             std::span<const int32_t>);
template MossInstanceBuffers build_moss_instance_buffers<uint8_t>(int, std::span<const glm::vec3>,
                                                                  std::span<const glm::vec3>, std::span<const float>,
                                                                  std::span<const int32_t>, std::span<const uint8_t>,
                                                                  std::span<const float>, std::span<const float>, bool);
template MossInstanceBuffers build_moss_instance_buffers<int32_t>(int, std::span<const glm::vec3>,
                                                                  std::span<const glm::vec3>, std::span<const float>,
                                                                  std::span<const int32_t>, std::span<const int32_t>,
                                                                  std::span<const float>, std::span<const float>, bool);

}  // namespace verdantia::sim
