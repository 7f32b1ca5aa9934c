/*
 * Tests the text code that carries a garden's seed and action log: recipes are written and read
 * back, retyped by a sloppy hand, measured for length and damaged in many ways. A set of helpers
 * builds code bodies byte by byte without the encoder, so that the reader can be given logs the
 * encoder refuses to write: `varint` and `cat` lay out the log, `zstd_of` packs it, and `code_of`
 * adds the checksum and turns the bytes into characters. The refusal tests compare error texts
 * word for word, so rewording a message means changing it here too.
 */
#include "game/share/share_code.hpp"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <random>

#include "share_code_gardens.hpp"

namespace verdantia::game::share {
namespace {

constexpr int GRID = 64;
// The grid's side in position steps. Coordinates run from 0 to EDGE inclusive: `every_kind` uses
// both ends, and EDGE + 1 is expected to be refused.
constexpr int EDGE = GRID * POSITION_STEPS_PER_VOXEL;

ShareRecipe every_kind() {
    ShareRecipe r;
    r.seed = 0xfedcba9876543210ull;
    const glm::ivec3 p{EDGE / 2, EDGE / 3, EDGE / 2};
    // The values sit on edges the format must carry: a first tick of 0, equal ticks in a row, a
    // jump to a tick too large for a signed 32-bit number, a stroke that crosses the grid from
    // corner to corner, and actions with no points. Ticks must not decrease down the list, or the
    // encoder refuses the recipe.
    r.actions = {
        {0, ActionKind::Stroke, 0, {p, p + glm::ivec3(17, -3, 1), {0, 0, 0}, {EDGE, EDGE, EDGE}}},
        {0, ActionKind::Tap, 3, {p}},
        {5, ActionKind::Sow, 150, {p}},
        {5, ActionKind::Spring, 0, {{1, 2, 3}}},
        {9, ActionKind::Punch, 0, {{EDGE, 0, EDGE}}},
        {300, ActionKind::Rain, 100, {}},
        {301, ActionKind::Humidity, 75, {}},
        {301, ActionKind::Speed, 2, {}},
        {4000000000ull, ActionKind::SeedDamp, 0, {}},
        {4000000001ull, ActionKind::Epoch, 0, {}},
        {4000000001ull, ActionKind::Undo, 0, {}},
        {4000000002ull, ActionKind::Redo, 0, {}},
    };
    return r;
}

// "VRD1", then dash-separated groups of the alphabet's characters, four in every group but the last.
// (A regular expression recurses once a character: a long code overflows the stack.)
bool grouped(const std::string& code) {
    if (code.rfind("VRD1-", 0) != 0) return false;
    size_t in_group = 0;
    for (size_t i = 5; i < code.size(); ++i) {
        if (code[i] == '-') {
            // This catches groups that are too short, too long or empty, as with two dashes in a
            // row. The last group has no dash after it and is checked at the return.
            if (in_group != 4) return false;
            in_group = 0;
        } else if (std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(code[i]) == std::string_view::npos) {
            return false;
        } else {
            ++in_group;
        }
    }
    // A code that ends in a dash, or has nothing after the prefix, leaves the count at 0 and fails
    // here.
    return in_group >= 1 && in_group <= 4;
}

TEST(ShareCode, EveryKindOfActionReadsBackAsItWasWrittenInGroupsOfFour) {
    // The default recipe covers a log with no actions, and the 500-action garden a long one.
    for (const ShareRecipe& recipe : {ShareRecipe{}, every_kind(), test::garden(500, 7)}) {
        const std::optional<std::string> code = encode_share_code(recipe, GRID);
        ASSERT_TRUE(code);
        EXPECT_TRUE(grouped(*code)) << *code;
        const DecodedShare back = decode_share_code(*code, GRID);
        ASSERT_TRUE(back.recipe) << back.error;
        EXPECT_EQ(*back.recipe, recipe);
        EXPECT_TRUE(back.error.empty());
    }
}

TEST(ShareCode, AHandTypedCodeMayUseLowercaseLookalikesAndBlanks) {
    const std::string code = *encode_share_code(every_kind(), GRID);
    std::string typed;
    // The prefix is changed along with the rest, so "VRD1-" is typed as "vrdl - " and the reader
    // must undo the lookalikes before it can recognise the version.
    for (const char c : code) {
        if (c == '0')
            typed += 'o';
        else if (c == '1')
            typed += 'l';
        else if (c == '-')
            typed += " - ";
        else
            typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const DecodedShare back = decode_share_code("  " + typed + "\n", GRID);
    ASSERT_TRUE(back.recipe) << back.error << "\n" << typed;
    EXPECT_EQ(*back.recipe, every_kind());
}

// The goals hold for a garden where three actions in ten carry points (see share_code_gardens.hpp).
TEST(ShareCode, CodeLengthsKeepWithinTheirGoals) {
    struct Case {
        const char* what;
        ShareRecipe recipe;
        size_t limit;
    };
    ShareRecipe seed_only;
    seed_only.seed = 0x9e3779b97f4a7c15ull;  // a full 64-bit seed, the longest
    const Case cases[] = {
        {"seed only", seed_only, 120},
        {"10 actions", test::garden(10, 1, test::GOAL_POSITIONED_PERCENT), 120},
        {"500 actions", test::garden(500, 2, test::GOAL_POSITIONED_PERCENT), 4000},
    };
    for (const Case& c : cases) {
        // Only the seed is replaced; the actions stay as generated. The recipe's own seed comes
        // last, and since a property recorded again under the same key replaces the earlier value,
        // its length is the one reported.
        for (uint64_t seed : {uint64_t{1}, c.recipe.seed}) {
            ShareRecipe r = c.recipe;
            r.seed = seed;
            const std::string code = *encode_share_code(r, GRID);
            EXPECT_LE(code.size(), c.limit) << c.what << ", seed " << seed << ": " << code;
            RecordProperty(c.what, static_cast<int>(code.size()));
        }
    }
}

// A body of the code's own layout: mode byte, payload, CRC-32, written out as the encoder writes.
std::string code_of(std::vector<uint8_t> body, std::string_view prefix = "VRD1-") {
    // The checksum covers the mode byte and the payload, so it must be taken before its own four
    // bytes are appended, highest byte first.
    const auto crc = static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(crc >> shift));
    constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    std::string out(prefix);
    uint32_t buffer = 0;
    int bits = 0;
    for (const uint8_t b : body) {
        // At most four bits wait from the byte before, so twelve bits are in use at once. Older
        // bits that are still in the buffer are masked off by `& 31` or shifted out of the top.
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(alphabet[(buffer >> bits) & 31]);
        }
    }
    // Left-over bits are filled up with zeros on the right. The body {0, 1, 0} and its checksum
    // make 56 bits: eleven characters, then one bit shifted left by 4 for the twelfth. No dashes
    // are put between groups.
    if (bits > 0) out.push_back(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

// Writes seven bits a byte, lowest first, with the top bit set on all bytes but the last. 100001
// becomes A1 8D 06 in hexadecimal, and 0 is a single zero byte.
std::vector<uint8_t> varint(uint64_t v) {
    std::vector<uint8_t> out;
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> zstd_of(const std::vector<uint8_t>& raw) {
    // The bound is room enough for the worst case, so the buffer starts at that size and is then
    // cut to the length zstd reports.
    std::vector<uint8_t> out(ZSTD_compressBound(raw.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3));
    return out;
}

TEST(ShareCode, BadCodesAreRefusedWithOneLineNamingWhatIsWrong) {
    const std::string good = *encode_share_code(every_kind(), GRID);
    std::string flipped = good;
    // Index 10 is the first character of the second group. It is swapped for another character of
    // the alphabet, so the code stays well formed and only the checksum can reject it.
    flipped[10] = flipped[10] == 'Q' ? 'R' : 'Q';
    const uint8_t tap = static_cast<uint8_t>(ActionKind::Tap);
    // A punch takes just a kind, a tick and three coordinates, which suits the position cases.
    // Coordinates are signed offsets from the grid's centre, with n written as 2n and -n as 2n -
    // 1. An offset of EDGE / 2 + 1 therefore lands on EDGE + 1, and its negative on -1, one step
    // outside at either end.
    const uint8_t punch = static_cast<uint8_t>(ActionKind::Punch);
    // A zstd frame that says it inflates to 17 MiB: the reader must refuse before inflating.
    const std::vector<uint8_t> zeros(size_t{17} << 20, 0);
    struct Case {
        const char* what;
        std::string code;
        // Null where the damage may show up as either of two messages.
        const char* error;
    };
    // Bodies made by `code_of` carry a matching checksum, so the reader gets past that check and
    // must find the fault in the log itself. A plain log is the mode byte 0, the seed, the number
    // of actions and then the actions. A tap's parameter sits above the four kind bits, which is
    // why `4 << 4` gives parameter 4, one more than a tap allows.
    const Case cases[] = {
        {"empty", "", "not a share code: it must begin with VRD"},
        {"wrong prefix", "ABC1-0000", "not a share code: it must begin with VRD"},
        {"no version", "VRD-0000", "not a share code: no version after VRD"},
        {"no dash after the version", "VRD10000", "share code version 10000 is not one this game reads (it reads 1)"},
        {"a later version", "VRD2" + good.substr(4), "share code version 2 is not one this game reads (it reads 1)"},
        {"outside the alphabet", good.substr(0, 8) + "U" + good.substr(8), "'U' is not a share code character"},
        {"checksum mismatch", flipped, "checksum mismatch: the code was mistyped or cut short"},
        {"cut short", good.substr(0, good.size() - 6), nullptr},
        {"too short for its checksum", "VRD1-0000", "truncated: the code is too short to hold its checksum"},
        {"a character more", good + "-0", nullptr},
        {"a character in the padding", code_of({0, 1, 0}) + "1", "truncated: the code ends inside a byte"},
        {"log ends inside a value", code_of({0, 0x80}), "truncated: the log ends inside a value"},
        {"log ends before its actions", code_of(cat({{0}, varint(1), varint(3)})),
         "truncated: the log ends before its actions"},
        {"more than 100,000 actions", code_of(cat({{0}, varint(1), varint(100001)})),
         "the log holds 100001 actions, more than 100000"},
        {"ticks run backwards",
         code_of(cat({{0},
                      varint(1),
                      varint(2),
                      {static_cast<uint8_t>(ActionKind::Epoch)},
                      varint(10),
                      {static_cast<uint8_t>(ActionKind::Undo)},
                      varint(3)})),
         "action 2: its tick runs backwards"},
        {"a position outside the grid",
         code_of(
             cat({{0}, varint(1), varint(1), {punch}, varint(0), varint(0), varint(0), varint(2 * (EDGE / 2 + 1))})),
         "action 1: a position outside the grid"},
        {"a position below the grid",
         code_of(cat(
             {{0}, varint(1), varint(1), {punch}, varint(0), varint(0), varint(2 * (EDGE / 2 + 1) - 1), varint(0)})),
         "action 1: a position outside the grid"},
        {"a parameter out of range",
         code_of(cat({{0},
                      varint(1),
                      varint(1),
                      {static_cast<uint8_t>(tap | (4 << 4))},
                      varint(0),
                      varint(0),
                      varint(0),
                      varint(0)})),
         "action 1: parameter 4 out of range"},
        {"an unknown kind", code_of(cat({{0}, varint(1), varint(1), {13}, varint(0)})), "action 1: unknown kind 13"},
        {"bytes after the end", code_of(cat({{0}, varint(1), varint(0), {0}})), "bytes after the log's end"},
        {"an unknown body mode", code_of({7, 0, 0}), "unknown body mode 7"},
        {"inflates past 16 MiB", code_of(cat({{1}, zstd_of(zeros)})), "the compressed log would inflate past 16 MiB"},
        {"a damaged compressed log", code_of({1, 1, 2, 3, 4, 5, 6}), "the compressed log is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedShare got = decode_share_code(c.code, GRID);
        EXPECT_FALSE(got.recipe);
        if (c.error) {
            EXPECT_EQ(got.error, c.error);
        } else {
            // A code cut or lengthened by some characters fails its checksum, or leaves a part of a byte.
            EXPECT_TRUE(got.error == "checksum mismatch: the code was mistyped or cut short" ||
                        got.error == "truncated: the code ends inside a byte")
                << got.error;
        }
    }
}

TEST(ShareCode, WhatTheReaderWouldRefuseIsNeverWritten) {
    // A point well inside the grid, so that the wrong number of points is the only fault in the
    // cases that use it.
    const glm::ivec3 centre(EDGE / 2);
    struct Case {
        const char* what;
        ShareRecipe recipe;
        const char* error;
    };
    const Case cases[] = {
        {"ticks backwards",
         {1, {{5, ActionKind::Epoch, 0, {}}, {4, ActionKind::Undo, 0, {}}}},
         "action 2: its tick runs backwards"},
        {"outside the grid",
         {1, {{0, ActionKind::Spring, 0, {{0, EDGE + 1, 0}}}}},
         "action 1: a position outside the grid"},
        {"a tap of two points", {1, {{0, ActionKind::Tap, 0, {centre, centre}}}}, "action 1: 2 points"},
        {"a stroke of one", {1, {{0, ActionKind::Stroke, 0, {centre}}}}, "action 1: 1 points"},
        {"a speed out of range", {1, {{0, ActionKind::Speed, 3, {}}}}, "action 1: parameter 3 out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `check_recipe` must name the fault in the same words the reader uses, while the encoder
        // only returns no code.
        EXPECT_EQ(check_recipe(c.recipe, GRID), c.error);
        EXPECT_FALSE(encode_share_code(c.recipe, GRID));
    }
    ShareRecipe too_many;
    // The actions are identical, at tick 0 and without points, so their number is the only thing
    // that can be refused.
    too_many.actions.resize(MAX_ACTIONS + 1, {0, ActionKind::Epoch, 0, {}});
    EXPECT_FALSE(encode_share_code(too_many, GRID));
    // One action fewer is exactly MAX_ACTIONS, which must be both written and read: the limit is
    // inclusive.
    too_many.actions.pop_back();
    const std::optional<std::string> most = encode_share_code(too_many, GRID);
    ASSERT_TRUE(most);
    const DecodedShare back = decode_share_code(*most, GRID);
    ASSERT_TRUE(back.recipe) << back.error;
    EXPECT_EQ(back.recipe->actions.size(), MAX_ACTIONS);
}

}  // namespace
}  // namespace verdantia::game::share
