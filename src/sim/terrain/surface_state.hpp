#pragma once
// The living state of the rock's surface: one array per quantity, one entry per graph node. The arrays
// are listed once, in `SurfaceState::arrays()`, with what each one takes part in; that list drives the
// graph's construction values, its safe count, the tick's copy and write-back and the state transfer to
// a re-meshed graph. A new array is one member and one row of the list (a test checks that no member is
// left out).

#include <cstdint>
#include <glm/vec3.hpp>
#include <tuple>
#include <vector>

namespace verdantia::sim {

/// What a state array takes part in (a bit set).
enum StateArrayUse : unsigned {
    /// Counts towards `get_safe_node_count`: every consumer may index it below the safe count.
    IN_SAFE_COUNT = 1u << 0,
    /// The tick computes it: copied under the lock when a tick starts, replaced whole at its write-back.
    TICK_WRITES = 1u << 1,
    /// The tick reads it as it was when the tick began (a copy), and never writes it back.
    TICK_READS = 1u << 2,
    /// Carried to a re-meshed graph from the nearest old node.
    TRANSFERRED = 1u << 3,
};

/// One row of the list: the member, its name, its value at construction and its uses.
template <typename T, typename Owner>
struct StateArray {
    std::vector<T> Owner::*member;
    const char* name;
    float initial;
    unsigned uses;

    [[nodiscard]] bool has(StateArrayUse use) const { return (uses & use) != 0; }
};

struct SurfaceState {
    static constexpr float INITIAL_SUNLIGHT = 0.5f;
    static constexpr float INITIAL_AIR_HUMIDITY = 0.2f;

    std::vector<float> water;                     // 0..255 (above 255 where streams join)
    std::vector<float> moss;                      // mass 0..255
    std::vector<int32_t> moss_type;               // 0 none, 100, 150 or 200
    std::vector<float> sunlight;                  // 0..1
    std::vector<float> sand;                      // 0..1
    std::vector<float> cracks;                    // 0..1
    std::vector<int32_t> is_spring;               // 1 where the player placed a spring
    std::vector<glm::vec3> flow_vectors;          // direction × flow rate
    std::vector<float> flow_rate;                 // spring units; one spring feeds 1.0
    std::vector<float> moisture;                  // 0..1
    std::vector<float> air_humidity;              // 0..1
    std::vector<float> pool_depth;                // scene units below a pool or lake surface
    std::vector<int32_t> is_pool;                 // 1 under a pool or lake
    std::vector<int32_t> is_waterfall_lip;        // 1 where a waterfall leaves the rock
    std::vector<float> waterfall_drop_dist;       // scene units
    std::vector<glm::vec3> waterfall_target_pos;  // landing point, local space

    /// The list of every state array. flow_rate, moisture, air_humidity and pool_depth are not part of
    /// the safe count: a consumer checks their length before use.
    static constexpr auto arrays() {
        using S = SurfaceState;
        constexpr unsigned ticked = IN_SAFE_COUNT | TICK_WRITES;
        return std::make_tuple(
            StateArray<float, S>{&S::water, "water", 0.0f, ticked | TRANSFERRED},
            StateArray<float, S>{&S::moss, "moss", 0.0f, ticked | TRANSFERRED},
            StateArray<int32_t, S>{&S::moss_type, "moss_type", 0.0f, ticked | TRANSFERRED},
            StateArray<float, S>{&S::sunlight, "sunlight", INITIAL_SUNLIGHT, ticked},
            StateArray<float, S>{&S::sand, "sand", 0.0f, IN_SAFE_COUNT | TRANSFERRED},
            StateArray<float, S>{&S::cracks, "cracks", 0.0f, IN_SAFE_COUNT | TRANSFERRED},
            StateArray<int32_t, S>{&S::is_spring, "is_spring", 0.0f, IN_SAFE_COUNT | TICK_READS | TRANSFERRED},
            StateArray<glm::vec3, S>{&S::flow_vectors, "flow_vectors", 0.0f, ticked},
            StateArray<float, S>{&S::flow_rate, "flow_rate", 0.0f, TICK_WRITES},
            StateArray<float, S>{&S::moisture, "moisture", 0.0f, TICK_WRITES},
            StateArray<float, S>{&S::air_humidity, "air_humidity", INITIAL_AIR_HUMIDITY, TICK_WRITES},
            StateArray<float, S>{&S::pool_depth, "pool_depth", 0.0f, TICK_WRITES},
            StateArray<int32_t, S>{&S::is_pool, "is_pool", 0.0f, ticked},
            StateArray<int32_t, S>{&S::is_waterfall_lip, "is_waterfall_lip", 0.0f, ticked},
            StateArray<float, S>{&S::waterfall_drop_dist, "waterfall_drop_dist", 0.0f, ticked},
            StateArray<glm::vec3, S>{&S::waterfall_target_pos, "waterfall_target_pos", 0.0f, ticked});
    }

    /// Calls `f(row, array)` for every state array of `state` (const or not), in the list's order.
    template <typename Self, typename F>
    static void for_each_array(Self& state, F&& f) {
        std::apply([&](const auto&... row) { (f(row, state.*(row.member)), ...); }, arrays());
    }
    /// Calls `f(row, array_of_a, array_of_b)` for every state array of two states.
    template <typename A, typename B, typename F>
    static void for_each_array_pair(A& a, B& b, F&& f) {
        std::apply([&](const auto&... row) { (f(row, a.*(row.member), b.*(row.member)), ...); }, arrays());
    }
};

/// How many state arrays the list holds.
inline constexpr size_t STATE_ARRAY_COUNT = std::tuple_size_v<decltype(SurfaceState::arrays())>;

}  // namespace verdantia::sim
