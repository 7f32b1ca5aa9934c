/*
 * Turns a recipe, a seed with a list of timed actions, into a short text code and back. Encoding
 * checks the recipe, packs it into a byte log, compresses that if it gets shorter, puts a mode
 * byte before it and a checksum behind, and spells the result in groups of letters and digits.
 * Decoding takes the same steps in reverse and stops at the first one that fails, with a one-line
 * reason. Positions are stored as steps from the grid's centre and the grid's size is not in the
 * code, so both directions must be given the same size.
 */
#include "game/share/share_code.hpp"

#include <fmt/format.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <span>

namespace verdantia::game::share {
namespace {

// The decoder spells these letters out one by one, so both places must change together. It
// compares them through symbol_of, which works only for letters that are in ALPHABET.
constexpr std::string_view PREFIX = "VRD";
// A symbol's index is its five-bit value, so the order is part of the format. I, L, O and U are
// left out; symbol_of reads the first three as 1, 1 and 0 and refuses U.
constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Only for legibility: the reader skips dashes, so codes grouped differently still read.
constexpr int GROUP = 4;
constexpr uint8_t MODE_RAW = 0;
constexpr uint8_t MODE_ZSTD = 1;
constexpr size_t CHECKSUM_BYTES = 4;
// The head byte has four bits for the parameter. 0 to 14 sit there directly; 15 means that the
// value follows as a varint, so a parameter of 15 itself takes this path too.
constexpr uint32_t PARAM_ESCAPE = 15;
// Matters to the writer alone; zstd inflates a frame of any level the same way.
constexpr int ZSTD_LEVEL = 9;

// ---- bytes ---------------------------------------------------------------------------------------

void put_varint(std::vector<uint8_t>& out, uint64_t v) {
    // Seven bits go into each byte, lowest first, and the top bit is set on all but the last: 300
    // becomes 0xAC 0x02. Zero still takes one byte.
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Interleaves the signs so that small steps either way make short varints: 0, -1, 1, -2 become 0,
// 1, 2, 3.
uint64_t zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

// The low bit holds the sign: 3 gives 1 ^ -1, which is -2.
int64_t unzigzag(uint64_t v) {
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// Reads the log; the first problem met ends it, as one line in `error`.
struct Reader {
    // A view only: the bytes must outlive the reader.
    std::span<const uint8_t> bytes;
    // The next unread byte. It must not pass the end, or left() would wrap round; unpack_log also
    // moves it by hand, after checking left().
    size_t at = 0;
    std::string error;

    // On false, v may hold part of a value and must not be used.
    bool varint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= bytes.size()) return fail("truncated: the log ends inside a value");
            const uint8_t b = bytes[at++];
            // The tenth byte holds the top bit only.
            if (shift == 63 && b > 1) return fail("a value too large for its field");
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return fail("a value too large for its field");
    }
    // Keeps the first reason and returns false, so a caller can fail and return in one statement.
    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }
    [[nodiscard]] size_t left() const { return bytes.size() - at; }
};

uint32_t crc_of(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Where the first position's step starts from. Writer and reader both begin here, so any rounding
// in the division cancels out.
glm::ivec3 grid_centre(int grid_size) {
    return glm::ivec3(grid_size * POSITION_STEPS_PER_VOXEL / 2);
}

// Both ends count as inside, the far face included; unpack_log applies the same limits.
bool inside(const glm::ivec3& p, int grid_size) {
    const int max = grid_size * POSITION_STEPS_PER_VOXEL;
    return p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x <= max && p.y <= max && p.z <= max;
}

// Expects a recipe that check_recipe accepts: the kind must fit four bits and the ticks must not
// run backwards, and neither is tested here.
std::vector<uint8_t> pack_log(const ShareRecipe& recipe, int grid_size) {
    std::vector<uint8_t> out;
    out.reserve(16 + recipe.actions.size() * 8);
    put_varint(out, recipe.seed);
    put_varint(out, recipe.actions.size());
    uint64_t tick = 0;
    // Carried over from one action to the next, so an action close to the previous one costs few
    // bytes.
    glm::ivec3 last = grid_centre(grid_size);
    for (const LoggedAction& a : recipe.actions) {
        const uint32_t small = a.param < PARAM_ESCAPE ? a.param : PARAM_ESCAPE;
        // Kind in the low four bits, parameter in the high four. A parameter of 100 puts 15 in the
        // high bits, and the varint 0x64 follows.
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(a.kind) | (small << 4)));
        if (small == PARAM_ESCAPE) put_varint(out, a.param);
        // Ticks are stored as differences. The signed form doubles them, so a gap of 63 fits one
        // byte and 64 takes two.
        put_varint(out, zigzag(static_cast<int64_t>(a.tick - tick)));
        tick = a.tick;
        // Other kinds have a fixed number of points, which the reader also gets from points_of.
        if (points_of(a.kind) < 0) put_varint(out, a.points.size());
        for (const glm::ivec3& p : a.points) {
            for (int k = 0; k < 3; ++k) put_varint(out, zigzag(int64_t{p[k]} - last[k]));
            last = p;
        }
    }
    return out;
}

// Actions are counted from one in messages: index 0 reads "action 1".
std::string action_error(size_t index, std::string_view what) {
    return fmt::format("action {}: {}", index + 1, what);
}

// Reads what pack_log writes, field by field, so the two must change together. A value that breaks
// a rule sets `error` and returns at once; a failed read breaks out of the loop, and the check
// after it passes on the reader's reason. On false the recipe may be half filled.
bool unpack_log(std::span<const uint8_t> bytes, int grid_size, ShareRecipe& recipe, std::string& error) {
    Reader r{bytes, 0, {}};
    uint64_t count = 0;
    if (!r.varint(recipe.seed) || !r.varint(count)) {
        error = r.error;
        return false;
    }
    // Both limits on the count come before the resize, so a wrong count cannot ask for a huge
    // list.
    if (count > MAX_ACTIONS) {
        error = fmt::format("the log holds {} actions, more than {}", count, MAX_ACTIONS);
        return false;
    }
    // Every action takes two bytes at least: a count beyond that is a cut-off log.
    if (count > r.left() / 2) {
        error = "truncated: the log ends before its actions";
        return false;
    }
    recipe.actions.resize(count);
    uint64_t tick = 0;
    glm::ivec3 last = grid_centre(grid_size);
    const int64_t max = int64_t{grid_size} * POSITION_STEPS_PER_VOXEL;
    for (size_t i = 0; i < count; ++i) {
        LoggedAction& a = recipe.actions[i];
        // The check before the loop used the smallest size of an action; longer ones can use up
        // the bytes sooner.
        if (r.left() == 0) {
            error = "truncated: the log ends before its actions";
            return false;
        }
        const uint8_t head = bytes[r.at++];
        const uint32_t kind = head & 0x0f;
        if (kind >= ACTION_KIND_COUNT) {
            error = action_error(i, fmt::format("unknown kind {}", kind));
            return false;
        }
        a.kind = static_cast<ActionKind>(kind);
        uint64_t param = head >> 4;
        if (param == PARAM_ESCAPE && !r.varint(param)) break;
        // Compared at 64 bits, before narrowing: cut to 32 bits first, 4294967297 would pass as 1.
        if (param > max_param(a.kind)) {
            error = action_error(i, fmt::format("parameter {} out of range", param));
            return false;
        }
        a.param = static_cast<uint32_t>(param);
        uint64_t delta = 0;
        if (!r.varint(delta)) break;
        const int64_t step = unzigzag(delta);
        if (step < 0) {
            error = action_error(i, "its tick runs backwards");
            return false;
        }
        a.tick = tick + static_cast<uint64_t>(step);
        // The unsigned sum wraps on overflow, which shows as a tick smaller than the one before.
        if (a.tick < tick) {
            error = action_error(i, "its tick runs past the end of time");
            return false;
        }
        tick = a.tick;
        // For a stroke this is -1 turned into a huge number, which the varint read below replaces
        // before it is used.
        uint64_t n = static_cast<uint64_t>(points_of(a.kind));
        if (points_of(a.kind) < 0) {
            if (!r.varint(n)) break;
            if (n < 2) {
                error = action_error(i, "a stroke of fewer than two points");
                return false;
            }
            // A point takes at least three bytes, one per axis: with 30 bytes left, more than 10
            // points cannot be there. Checked before the resize.
            if (n > r.left() / 3) {
                error = "truncated: the log ends inside a stroke";
                return false;
            }
        }
        a.points.resize(n);
        for (glm::ivec3& p : a.points) {
            for (int k = 0; k < 3; ++k) {
                // Leaves only the loop over the axes; the two tests of r.error below carry the
                // failure out of the others.
                if (!r.varint(delta)) break;
                // The step's own size is tested before it is added, so the sum cannot overflow.
                const int64_t step_k = unzigzag(delta);
                // Both ends lie in the grid: a larger step can only leave it.
                if (step_k < -max || step_k > max || last[k] + step_k < 0 || last[k] + step_k > max) {
                    error = action_error(i, "a position outside the grid");
                    return false;
                }
                p[k] = static_cast<int>(last[k] + step_k);
            }
            if (!r.error.empty()) break;
            last = p;
        }
        if (!r.error.empty()) break;
    }
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    // The log must be used up exactly.
    if (r.left() != 0) {
        error = "bytes after the log's end";
        return false;
    }
    return true;
}

// ---- text ----------------------------------------------------------------------------------------

std::string to_text(std::span<const uint8_t> bytes) {
    std::string body;
    body.reserve(bytes.size() * 8 / 5 + 1);
    // Bits wait here until five make a symbol. Older bits stay above the lowest `bits` ones and
    // are masked off. The single byte 0xFF gives Z (31), leaves three ones, and the line after the
    // loop pads them to 11100, which is W (28).
    uint32_t buffer = 0;
    int bits = 0;
    for (const uint8_t b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            body.push_back(ALPHABET[(buffer >> bits) & 31]);
        }
    }
    if (bits > 0) body.push_back(ALPHABET[(buffer << (5 - bits)) & 31]);

    std::string out = fmt::format("{}{}", PREFIX, FORMAT_VERSION);
    out.reserve(out.size() + body.size() + body.size() / GROUP + 1);
    // Each group has its dash in front, the first one too: that dash is how the decoder finds
    // where the version ends.
    for (size_t i = 0; i < body.size(); i += GROUP) {
        out.push_back('-');
        out.append(body, i, GROUP);
    }
    return out;
}

// Gives the five-bit value, or -1 for a character outside the alphabet. Lower case counts as upper
// case.
int symbol_of(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') return 0;
    if (c == 'I' || c == 'L') return 1;
    const size_t at = ALPHABET.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Spaces, control characters and bytes from 0x7f up are shown as hex, so the message stays
// readable. The unsigned cast keeps high bytes from turning negative.
std::string printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x21 && u < 0x7f ? fmt::format("'{}'", c) : fmt::format("byte 0x{:02x}", u);
}

bool from_text(std::string_view body, std::vector<uint8_t>& bytes, std::string& error) {
    uint32_t buffer = 0;
    int bits = 0;
    for (const char c : body) {
        // Lets a code through that was wrapped over lines or grouped in another way.
        if (c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        const int v = symbol_of(c);
        if (v < 0) {
            error = fmt::format("{} is not a share code character", printable(c));
            return false;
        }
        buffer = (buffer << 5) | static_cast<uint32_t>(v);
        bits += 5;
        // At most seven bits wait before a symbol adds five, so one byte at a time is enough.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    // What is left over is the last character's padding: fewer than a byte's bits, all zero.
    if (bits >= 5 || (buffer & ((1u << bits) - 1)) != 0) {
        // The writer leaves at most four bits of padding. Five or more mean a symbol too many or a
        // lost one, and a set bit means that the rest of a byte is missing.
        error = "truncated: the code ends inside a byte";
        return false;
    }
    return true;
}

}  // namespace

// How many points an action of this kind carries; -1 means that the log states the number.
// Packing, unpacking and checking all rely on it, so a changed number changes how existing codes
// are read.
int points_of(ActionKind kind) {
    switch (kind) {
        case ActionKind::Stroke:
            return -1;
        case ActionKind::Tap:
        case ActionKind::Sow:
        case ActionKind::Spring:
        case ActionKind::Punch:
            return 1;
        default:
            return 0;
    }
}

// The largest parameter allowed, on writing and on reading. Kinds that fall to the default must
// carry 0.
uint32_t max_param(ActionKind kind) {
    switch (kind) {
        case ActionKind::Stroke:
        case ActionKind::Tap:
            return 3;  // spray, seed, spring, punch
        case ActionKind::Sow:
            return 255;
        case ActionKind::Rain:
        case ActionKind::Humidity:
            return 100;
        case ActionKind::Speed:
            return 2;
        default:
            return 0;
    }
}

// Returns the reason why a recipe cannot be encoded, or an empty string if it can. It mirrors the
// limits in unpack_log, so a rule changed in one belongs in the other.
std::string check_recipe(const ShareRecipe& recipe, int grid_size) {
    if (grid_size <= 0 || grid_size > (1 << 20)) return fmt::format("a grid of {} voxels", grid_size);
    if (recipe.actions.size() > MAX_ACTIONS)
        return fmt::format("the log holds {} actions, more than {}", recipe.actions.size(), MAX_ACTIONS);
    uint64_t tick = 0;
    for (size_t i = 0; i < recipe.actions.size(); ++i) {
        const LoggedAction& a = recipe.actions[i];
        if (static_cast<int>(a.kind) >= ACTION_KIND_COUNT)
            return action_error(i, fmt::format("unknown kind {}", static_cast<int>(a.kind)));
        if (a.param > max_param(a.kind)) return action_error(i, fmt::format("parameter {} out of range", a.param));
        // Must come before the subtraction below, which is unsigned and would wrap.
        if (a.tick < tick) return action_error(i, "its tick runs backwards");
        // The tick's delta is written signed.
        if (a.tick - tick > static_cast<uint64_t>(INT64_MAX)) return action_error(i, "its tick is too far ahead");
        tick = a.tick;
        const int want = points_of(a.kind);
        // A negative `want` is a stroke, which needs two points or more; the others need their
        // exact number.
        if (want >= 0 ? a.points.size() != static_cast<size_t>(want) : a.points.size() < 2)
            return action_error(i, fmt::format("{} points", a.points.size()));
        for (const glm::ivec3& p : a.points)
            if (!inside(p, grid_size)) return action_error(i, "a position outside the grid");
    }
    return {};
}

// Gives nothing for a recipe that check_recipe refuses; call that one to learn the reason.
std::optional<std::string> encode_share_code(const ShareRecipe& recipe, int grid_size) {
    if (!check_recipe(recipe, grid_size).empty()) return std::nullopt;
    const std::vector<uint8_t> log = pack_log(recipe, grid_size);
    std::vector<uint8_t> body;
    body.reserve(log.size() + 1 + CHECKSUM_BYTES);
    // Compressed only when that is shorter (a short log never is): zstd's frame says how large it
    // inflates, which the reader checks before it inflates.
    std::vector<uint8_t> packed(ZSTD_compressBound(log.size()));
    const size_t packed_size = ZSTD_compress(packed.data(), packed.size(), log.data(), log.size(), ZSTD_LEVEL);
    // A compression error also ends in the raw form, so it does not make the encoding fail.
    if (!ZSTD_isError(packed_size) && packed_size < log.size()) {
        body.push_back(MODE_ZSTD);
        body.insert(body.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed_size));
    } else {
        body.push_back(MODE_RAW);
        body.insert(body.end(), log.begin(), log.end());
    }
    // Covers the mode byte as well as the log. It is appended high byte first, the order in which
    // the decoder puts it together.
    const uint32_t crc = crc_of(body);
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(crc >> shift));
    return to_text(body);
}

DecodedShare decode_share_code(std::string_view code, int grid_size) {
    DecodedShare out;
    // Moves the result out, so each use must return at once.
    const auto refuse = [&out](std::string why) {
        out.error = std::move(why);
        return std::move(out);
    };
    if (grid_size <= 0 || grid_size > (1 << 20)) return refuse(fmt::format("a grid of {} voxels", grid_size));
    while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.remove_prefix(1);
    // The length is tested first, as the three characters are then read by index. "vrd" is
    // accepted as well.
    if (code.size() < PREFIX.size() || symbol_of(code[0]) != symbol_of('V') || symbol_of(code[1]) != symbol_of('R') ||
        symbol_of(code[2]) != symbol_of('D'))
        return refuse("not a share code: it must begin with VRD");
    code.remove_prefix(PREFIX.size());
    // The version runs to the first dash; a hand-typed O, I or L counts as its digit.
    const size_t dash = std::min(code.find('-'), code.size());
    if (dash == 0) return refuse("not a share code: no version after VRD");
    uint64_t version = 0;
    size_t digits = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (code[i] == ' ' || code[i] == '\t') continue;
        const int digit = symbol_of(code[i]);
        // Letters from A up have values above 9 and are refused. The limit of nine digits keeps
        // the number from overflowing.
        if (digit < 0 || digit > 9 || ++digits > 9) return refuse("not a share code: no version after VRD");
        version = version * 10 + static_cast<uint64_t>(digit);
    }
    if (digits == 0) return refuse("not a share code: no version after VRD");
    if (version != FORMAT_VERSION)
        return refuse(
            fmt::format("share code version {} is not one this game reads (it reads {})", version, FORMAT_VERSION));
    // The dash stays in front of the body; from_text skips it.
    code.remove_prefix(dash);

    std::vector<uint8_t> body;
    std::string error;
    if (!from_text(code, body, error)) return refuse(std::move(error));
    if (body.size() < 1 + CHECKSUM_BYTES) return refuse("truncated: the code is too short to hold its checksum");
    const std::span<const uint8_t> checked(body.data(), body.size() - CHECKSUM_BYTES);
    uint32_t stored = 0;
    for (size_t i = checked.size(); i < body.size(); ++i) stored = (stored << 8) | body[i];
    // Comes before the mode byte or the log is interpreted, so a typing slip is reported as such
    // and not as some odd action.
    if (crc_of(checked) != stored) return refuse("checksum mismatch: the code was mistyped or cut short");

    const std::span<const uint8_t> payload = checked.subspan(1);
    // `log` may point into this buffer or into `body`, so both must live until unpack_log is done.
    std::vector<uint8_t> inflated;
    std::span<const uint8_t> log;
    switch (checked[0]) {
        case MODE_RAW:
            log = payload;
            break;
        case MODE_ZSTD: {
            const unsigned long long declared = ZSTD_getFrameContentSize(payload.data(), payload.size());
            if (declared == ZSTD_CONTENTSIZE_ERROR) return refuse("the compressed log is damaged");
            // The size comes from the frame's header and is limited before memory is taken for it.
            // The message spells the limit out, so it must follow MAX_INFLATED_BYTES.
            if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared > MAX_INFLATED_BYTES)
                return refuse("the compressed log would inflate past 16 MiB");
            // The whole payload must be the one frame.
            const size_t frame = ZSTD_findFrameCompressedSize(payload.data(), payload.size());
            if (ZSTD_isError(frame) || frame != payload.size()) return refuse("the compressed log is damaged");
            inflated.resize(static_cast<size_t>(declared));
            const size_t got = ZSTD_decompress(inflated.data(), inflated.size(), payload.data(), payload.size());
            // Fewer bytes than declared count as damage too.
            if (ZSTD_isError(got) || got != inflated.size()) return refuse("the compressed log is damaged");
            log = inflated;
            break;
        }
        default:
            return refuse(fmt::format("unknown body mode {}", checked[0]));
    }

    ShareRecipe recipe;
    if (!unpack_log(log, grid_size, recipe, error)) return refuse(std::move(error));
    // Handed over only once the whole log has been accepted, so a refusal never carries a partial
    // recipe.
    out.recipe = std::move(recipe);
    return out;
}

}  // namespace verdantia::game::share
