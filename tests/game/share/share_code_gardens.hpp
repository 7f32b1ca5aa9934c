#pragma once
// A player's garden as the action log records it, made up from a seed: mostly taps and short strokes of
// the tools, each near the last (a player works one part of the rock, now and then moving on to
// another), with the settings, sowing, springs and punches among them and an action every few seconds.
// The share code's tests and benchmark measure codes of these.
//
// A point costs four to six bytes: its 1/64-voxel digits are noise that no packing removes. An action
// without one costs two (kind and tick). The code's length goals (10 actions in 120 characters, 500 in
// 4,000: four bytes an action, as two characters of code stand for a byte) therefore hold while about
// three actions in ten carry points; at four in ten 500 actions take about 4,700 characters, and a
// garden of taps and strokes, eight in ten, about 6,400.

#include <algorithm>
#include <random>

#include "game/share/share_code.hpp"

namespace verdantia::game::share::test {

/// The share of actions with points at which the length goals are measured.
constexpr int GOAL_POSITIONED_PERCENT = 30;

/// `positioned_percent` of the actions (about) carry points: taps, strokes, sowing, springs, punches.
inline ShareRecipe garden(int actions, uint32_t seed, int positioned_percent = 80, int grid_size = 64) {
    std::mt19937 rng(seed);
    const int edge = grid_size * POSITION_STEPS_PER_VOXEL;
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The rock stands in the middle half of the grid.
    const auto anywhere = [&] {
        return glm::ivec3(uniform(edge / 4, edge * 3 / 4), uniform(edge / 8, edge * 5 / 8),
                          uniform(edge / 4, edge * 3 / 4));
    };
    const auto near = [&](glm::ivec3 p, int reach) {
        for (int k = 0; k < 3; ++k) p[k] = std::clamp(p[k] + uniform(-reach, reach), 0, edge);
        return p;
    };
    ShareRecipe r;
    r.seed = seed;
    uint64_t tick = 0;
    glm::ivec3 at = anywhere();
    for (int i = 0; i < actions; ++i) {
        tick += static_cast<uint64_t>(uniform(3, 60));  // half a second to ten seconds
        LoggedAction a;
        a.tick = tick;
        // Rolls below 80 carry points: they are scaled to the share asked for.
        const int draw = uniform(0, 99);
        const int roll = draw < positioned_percent
                             ? draw * 80 / std::max(positioned_percent, 1)
                             : 80 + (draw - positioned_percent) * 20 / std::max(100 - positioned_percent, 1);
        // Two voxels about the last point, or somewhere else on the rock.
        at = uniform(0, 9) == 0 ? anywhere() : near(at, 2 * POSITION_STEPS_PER_VOXEL);
        if (roll < 45) {
            a.kind = ActionKind::Tap;
            a.param = static_cast<uint32_t>(uniform(0, 3));
            a.points = {at};
        } else if (roll < 60) {
            a.kind = ActionKind::Stroke;
            a.param = static_cast<uint32_t>(uniform(0, 1));
            a.points = {at};
            for (int n = uniform(1, 4); n > 0; --n) a.points.push_back(at = near(at, POSITION_STEPS_PER_VOXEL / 2));
        } else if (roll < 70) {
            a.kind = ActionKind::Sow;
            a.param = static_cast<uint32_t>(100 + 50 * uniform(0, 2));
            a.points = {at};
        } else if (roll < 75) {
            a.kind = ActionKind::Spring;
            a.points = {at};
        } else if (roll < 80) {
            a.kind = ActionKind::Punch;
            a.points = {at};
        } else {
            constexpr ActionKind settings[] = {ActionKind::Rain,     ActionKind::Humidity, ActionKind::Speed,
                                               ActionKind::SeedDamp, ActionKind::Undo,     ActionKind::Redo};
            a.kind = draw == 99 ? ActionKind::Epoch : settings[uniform(0, 5)];
            if (a.kind == ActionKind::Rain || a.kind == ActionKind::Humidity)
                a.param = static_cast<uint32_t>(uniform(0, 100));
            else if (a.kind == ActionKind::Speed)
                a.param = static_cast<uint32_t>(uniform(0, 2));
        }
        r.actions.push_back(std::move(a));
    }
    return r;
}

}  // namespace verdantia::game::share::test
