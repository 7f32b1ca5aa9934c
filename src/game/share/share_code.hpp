#pragma once
// A garden as a line of text: the seed and the player's action log, packed and written in a base-32
// alphabet that survives being read aloud or typed by hand.
//
//   VRD1-7QK2-...          "VRD", the format's version, then the body in groups of four, dash-separated
//
// The body is one mode byte (0: the log as it is, 1: the log compressed with zstd, taken only when that
// is shorter), the log, and the CRC-32 of both, big-endian. The log is the seed and the action count as
// varints, then each action: one byte of kind (low four bits) and a small parameter (high four bits, 15
// meaning a varint follows), the tick as a zigzag varint delta from the action before, and for the
// actions with points, their positions in 1/64 of a voxel as zigzag varint deltas from the point before
// (the first from the grid's centre); a stroke gives its point count first.
//
// The alphabet is Crockford's: digits and capitals without I, L, O and U. Reading, lowercase counts as
// uppercase, O as 0 and I or L as 1, and dashes and blanks are skipped. Pure functions, any thread.

#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verdantia::game::share {

/// Positions are kept in this fraction of a voxel.
constexpr int POSITION_STEPS_PER_VOXEL = 64;
/// A log beyond this many actions is refused.
constexpr size_t MAX_ACTIONS = 100000;
/// A compressed log is never inflated past this.
constexpr size_t MAX_INFLATED_BYTES = size_t{16} << 20;
/// The format this code writes, after "VRD".
constexpr int FORMAT_VERSION = 1;

enum class ActionKind : uint8_t {
    Stroke,    ///< a tool dragged: `param` the tool, two points or more
    Tap,       ///< a tool tapped: `param` the tool, one point
    Sow,       ///< moss sown near a point: `param` the species, one point
    Spring,    ///< a spring placed at the node nearest a point: one point
    Punch,     ///< a cavity punched at a point: one point
    Rain,      ///< the rain: `param` its strength in hundredths
    Humidity,  ///< the air's humidity in hundredths
    Speed,     ///< the speed of time, `param` an index (0 still, 1 flow, 2 bloom)
    SeedDamp,  ///< every damp bare surface seeded
    Epoch,     ///< the Passage of Time
    Undo,
    Redo,
};
constexpr int ACTION_KIND_COUNT = 12;

/// The number of points an action of `kind` carries: 0, 1, or -1 for a stroke's two or more.
[[nodiscard]] int points_of(ActionKind kind);
/// The largest `param` an action of `kind` may carry.
[[nodiscard]] uint32_t max_param(ActionKind kind);

struct LoggedAction {
    /// The tick the action applied at; never less than the action before's.
    uint64_t tick = 0;
    ActionKind kind = ActionKind::Tap;
    uint32_t param = 0;
    /// Grid positions in 1/64 of a voxel, each coordinate from 0 to the grid's size times 64.
    std::vector<glm::ivec3> points;

    bool operator==(const LoggedAction&) const = default;
};

struct ShareRecipe {
    uint64_t seed = 0;
    std::vector<LoggedAction> actions;

    bool operator==(const ShareRecipe&) const = default;
};

/// Empty when `recipe` can be written and read back on a grid of `grid_size` voxels a side; otherwise
/// one line naming what is wrong (the decoder's own refusals).
[[nodiscard]] std::string check_recipe(const ShareRecipe& recipe, int grid_size);

/// The recipe as a share code; none when `check_recipe` refuses it.
[[nodiscard]] std::optional<std::string> encode_share_code(const ShareRecipe& recipe, int grid_size);

struct DecodedShare {
    /// Set when the code was read; otherwise `error` says in one line what is wrong.
    std::optional<ShareRecipe> recipe;
    std::string error;
};

/// Reads a share code made for a grid of `grid_size` voxels a side. Refused: a wrong prefix or version,
/// a character outside the alphabet, a code too short to hold its checksum or cut off inside the log,
/// a checksum mismatch, a compressed log that would inflate past 16 MiB, a log of more than 100,000
/// actions, ticks that run backwards, positions outside the grid, unknown kinds or parameters out of
/// range, and bytes after the log's end.
[[nodiscard]] DecodedShare decode_share_code(std::string_view code, int grid_size);

}  // namespace verdantia::game::share
