// The garden file: what is written comes back bit for bit, and every kind of bad file is refused with a
// line that says why, never read past its end or inflated past its limit.

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "game/garden/garden.hpp"
#include "game/garden/garden_file.hpp"
#include "sim/tick/state_hash.hpp"

namespace verdantia::game {
namespace {

// A small garden whose every array holds values of its own, so that a swapped or dropped array shows.
GardenSnapshot small_garden() {
    // Quarter steps are exact in a float, so the later comparison with == is fair. The 24
    // densities run from -2.0 to 3.75 and pass zero at voxel 8, and the cracks end at 3 * 23 = 69,
    // well within a byte.
    auto grid = std::make_shared<sim::VoxelData>(4, 3, 2);
    for (size_t i = 0; i < grid->voxel_count(); ++i) {
        grid->data[i] = static_cast<float>(i) * 0.25f - 2.0f;
        grid->material_type[i] = static_cast<uint8_t>(i % 2);
        grid->cracks[i] = static_cast<uint8_t>(3 * i);
    }
    GardenSnapshot g;
    g.grid = grid;
    constexpr int NODES = 5;
    for (int i = 0; i < NODES; ++i) g.positions.push_back({0.5f * i, 1.0f + i, -0.25f * i});
    int salt = 1;
    // The salt grows by one per array, which keeps the float arrays apart: salt 1 gives 0.10 to
    // 0.14, salt 2 gives 0.20 to 0.24. Integer arrays hold just 0 and 1, starting with the parity
    // of salt, so two of those can be alike.
    sim::SurfaceState::for_each_array(g.state, [&](const auto&, auto& array) {
        using T = typename std::decay_t<decltype(array)>::value_type;
        array.resize(NODES);
        for (int i = 0; i < NODES; ++i) {
            if constexpr (std::is_same_v<T, glm::vec3>)
                array[i] = glm::vec3(salt, i, -salt * i) * 0.5f;
            else if constexpr (std::is_same_v<T, int32_t>)
                array[i] = (salt + i) % 2;
            else
                array[i] = 0.01f * static_cast<float>(salt * 10 + i);
        }
        ++salt;
    });
    // Set after the loop, which would otherwise overwrite it. The species need real codes here,
    // because a round trip turns a code such as 7 into 0 and the arrays would then no longer
    // compare equal.
    g.state.moss_type = {0, 100, 150, 200, 100};
    g.springs = {g.positions[1], g.positions[3]};
    // One key is negative, so a key stored without its sign would show up in the comparison.
    g.lake_memory = {{120005, 1.75f}, {-30002, 0.5f}};
    g.ambient_humidity = 0.6f;
    g.simulation_speed = 5.0;
    g.sun_time = 1234.5;
    g.saved_at = 1798761600;
    return g;
}

uint32_t crc_of(const uint8_t* p, size_t n) {
    // The inner call with Z_NULL yields zlib's starting value, and the outer one runs over the
    // bytes.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

// Writes the low n bytes of v, lowest first, over what stands at `at`. The vector does not grow,
// so at + n must lie within it.
void put_le(std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rewrites the header's CRC after a change of its fields.
void reseal_header(std::vector<uint8_t>& b) {
    // The CRC covers bytes 0 to 31 and sits right behind them at 32. A test that changes a field
    // and wants a later check to speak must call this, or the header's CRC is what gets reported.
    put_le(b, 32, crc_of(b.data(), 32), 4);
}

// The file around `body` (inflated bytes of sections), sealed properly.
std::vector<uint8_t> file_of_body(const std::vector<uint8_t>& body, uint32_t sections) {
    // Room for the worst case is taken first, then the buffer shrinks to the size ZSTD_compress
    // returns, since that size goes into the header as the compressed length.
    std::vector<uint8_t> packed(ZSTD_compressBound(body.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), body.data(), body.size(), 1));
    // Header layout: magic at 0, version at 8, section count at 12, inflated size at 16,
    // compressed size at 24, CRC at 32. The sealing has to follow the last field written.
    std::vector<uint8_t> f(GARDEN_HEADER_BYTES);
    std::memcpy(f.data(), "VRDNGRDN", 8);
    put_le(f, 8, GARDEN_FORMAT_VERSION, 4);
    put_le(f, 12, sections, 4);
    put_le(f, 16, body.size(), 8);
    put_le(f, 24, packed.size(), 8);
    reseal_header(f);
    f.insert(f.end(), packed.begin(), packed.end());
    return f;
}

std::vector<uint8_t> inflate_body(const std::vector<uint8_t>& file) {
    // The size comes from the zstd frame itself, not from the garden header, so this expects a
    // well-formed file with a known content size.
    std::vector<uint8_t> body(ZSTD_getFrameContentSize(file.data() + GARDEN_HEADER_BYTES,
                                                       file.size() - GARDEN_HEADER_BYTES));
    ZSTD_decompress(body.data(), body.size(), file.data() + GARDEN_HEADER_BYTES, file.size() - GARDEN_HEADER_BYTES);
    return body;
}

// The offset of a section's payload length field in an inflated body, found by name.
size_t section_at(const std::vector<uint8_t>& body, const std::string& name) {
    // Walks the records one after another. Each has a 2-byte name length, the name, a 4-byte
    // payload length, a 4-byte CRC and the payload. For 'springs' the length field thus lies 2 + 7
    // = 9 bytes after the record's start. With no match the result is npos.
    size_t at = 0;
    while (at + 2 <= body.size()) {
        const size_t len = body[at] | (body[at + 1] << 8);
        const std::string here(body.begin() + static_cast<long>(at + 2), body.begin() + static_cast<long>(at + 2 + len));
        const size_t field = at + 2 + len;
        const uint32_t payload = body[field] | (body[field + 1] << 8) | (body[field + 2] << 16) |
                                 (uint32_t{body[field + 3]} << 24);
        if (here == name) return field;
        // The 8 skips the payload length and the CRC, which are not counted in the payload.
        at = field + 8 + payload;
    }
    return std::string::npos;
}

TEST(GardenFile, WhatIsWrittenComesBackBitForBit) {
    const GardenSnapshot g = small_garden();
    const std::vector<uint8_t> bytes = encode_garden(g);
    ASSERT_GT(bytes.size(), GARDEN_HEADER_BYTES);
    GardenSnapshot back;
    std::string why;
    ASSERT_TRUE(decode_garden(bytes, back, why)) << why;
    EXPECT_EQ(back.grid->width, 4);
    EXPECT_EQ(back.grid->depth, 2);
    EXPECT_EQ(back.grid->data, g.grid->data);
    EXPECT_EQ(back.grid->material_type, g.grid->material_type);
    EXPECT_EQ(back.grid->cracks, g.grid->cracks);
    EXPECT_EQ(back.positions, g.positions);
    // The row carries the array's name, so a failure tells which array was dropped or swapped.
    sim::SurfaceState::for_each_array_pair(back.state, g.state, [](const auto& row, const auto& a, const auto& b) {
        EXPECT_EQ(a, b) << row.name;
    });
    EXPECT_EQ(back.springs, g.springs);
    EXPECT_EQ(back.lake_memory, g.lake_memory);
    EXPECT_EQ(back.ambient_humidity, 0.6f);
    EXPECT_EQ(back.simulation_speed, 5.0);
    EXPECT_EQ(back.sun_time, 1234.5);
    EXPECT_EQ(back.saved_at, 1798761600);
    // The same garden gives the same bytes: nothing of the moment or the host slips in.
    EXPECT_EQ(encode_garden(g), bytes);
}

// Empty output is how the encoder reports failure, once for a null grid and once for a moss array
// of 4 entries against 5 positions.
TEST(GardenFile, AGardenThatCannotBeWrittenWholeGivesNoBytes) {
    GardenSnapshot no_grid = small_garden();
    no_grid.grid = nullptr;
    EXPECT_TRUE(encode_garden(no_grid).empty());
    GardenSnapshot short_array = small_garden();
    short_array.state.moss.pop_back();
    EXPECT_TRUE(encode_garden(short_array).empty());
}

// Each case spoils one thing and reseals whatever lies in front of it, so that the check under
// test is the one that answers. The expected text is a fragment of the reason, which also pins the
// order of the checks.
TEST(GardenFile, BadFilesAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = encode_garden(small_garden());
    const std::vector<uint8_t> body = inflate_body(good);
    // Two of the count's four bytes are enough for a garden with so few sections.
    const uint32_t sections = static_cast<uint32_t>(good[12] | (good[13] << 8));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = good;
        // Not resealed, yet the magic is what must be named: it is looked at before the header's
        // CRC.
        b[0] = 'X';
        cases.push_back({"wrong magic", b, "wrong magic"});
    }
    {
        std::vector<uint8_t> b = good;
        put_le(b, 8, GARDEN_FORMAT_VERSION + 1, 4);
        reseal_header(b);
        cases.push_back({"a newer version", b, "format version 2"});
    }
    {
        std::vector<uint8_t> b = good;
        put_le(b, 8, 0, 4);
        reseal_header(b);
        cases.push_back({"an older version than any", b, "format version 0"});
    }
    {
        std::vector<uint8_t> b = good;
        // The flip changes the size by 256, but the reason must be the CRC, so the size may not be
        // judged before the header is verified.
        b[17] ^= 1;  // the body size, without resealing
        cases.push_back({"header CRC", b, "header's CRC"});
    }
    {
        std::vector<uint8_t> changed = body;
        // The 8 steps over length and CRC into the payload. The stored section CRC stays as it was
        // while file_of_body seals the header afresh, leaving the section's CRC as the one
        // mismatch.
        changed[section_at(changed, "state/moss") + 8 + 9] ^= 0x40;  // a byte of a moss value
        cases.push_back({"section CRC", file_of_body(changed, sections), "CRC of section 'state/moss'"});
    }
    // The header is whole here and promises 7 bytes more than follow; the next case ends at byte
    // 20, inside the 36-byte header.
    cases.push_back({"cut inside the body", std::vector<uint8_t>(good.begin(), good.end() - 7), "cut short"});
    cases.push_back({"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 20), "cut short"});
    {
        std::vector<uint8_t> b = good;
        b.push_back(0);
        cases.push_back({"bytes after the body", b, "follow the compressed body"});
    }
    {
        // A bomb: a small frame of zeros that would inflate to 65 MiB, said so by the header too.
        const std::vector<uint8_t> zeros((uint64_t{65} << 20), 0);
        cases.push_back({"a decompression bomb", file_of_body(zeros, 1), "past the limit of 64 MiB"});
    }
    {
        // The header lies about the size: the frame would inflate to more than the buffer.
        std::vector<uint8_t> b = good;
        // One byte too few is the tightest lie: the frame inflates to body.size() while the sealed
        // header allows one less.
        put_le(b, 16, body.size() - 1, 8);
        reseal_header(b);
        cases.push_back({"a frame larger than the header says", b, "not the"});
    }
    {
        // An array of the wrong length: moss with one entry fewer than the nodes.
        std::vector<uint8_t> changed = body;
        const size_t field = section_at(changed, "state/moss");
        const uint32_t len = changed[field] | (changed[field + 1] << 8) | (changed[field + 2] << 16);
        const size_t payload = field + 8;
        changed[payload + 1] = 4;  // count 5 -> 4
        // Takes away the last 4-byte value, so that count, payload length and CRC can be made to
        // agree with each other. The reader then has to compare the count with the 5 nodes to
        // notice.
        changed.erase(changed.begin() + static_cast<long>(payload + len - 4), changed.begin() + static_cast<long>(payload + len));
        put_le(changed, field, len - 4, 4);
        // Computed after the erase and over len - 4 bytes, since it must fit the shortened
        // payload.
        put_le(changed, field + 4, crc_of(changed.data() + payload, len - 4), 4);
        cases.push_back({"an array of the wrong length", file_of_body(changed, sections), "holds 4 entries for 5 nodes"});
    }
    {
        // A section missing altogether (the counts agree, so only the name is wrong).
        std::vector<uint8_t> changed = body;
        const size_t field = section_at(changed, "springs");
        // The name ends right before the length field, so 7 bytes back is the first letter of
        // 'springs'. The section CRC covers the payload alone and needs no renewal.
        changed[field - 7] = 'S';
        cases.push_back({"a missing section", file_of_body(changed, sections), "no 'springs' section"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GardenSnapshot out;
        std::string why;
        EXPECT_FALSE(decode_garden(c.bytes, out, why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        // The reason has to stay on one line.
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

TEST(GardenFile, EveryCutOfAFileIsRefused) {
    const std::vector<uint8_t> good = encode_garden(small_garden());
    for (size_t n = 0; n < good.size(); ++n) {
        GardenSnapshot out;
        std::string why;
        // The span covers just the first n bytes, from none at all up to one short of the whole
        // file, so cuts inside the header, at its end and inside the body are all tried.
        ASSERT_FALSE(decode_garden(std::span(good).first(n), out, why)) << n;
        ASSERT_FALSE(why.empty());
    }
}

TEST(GardenFile, ValuesNoSolverCouldTakeAreMadeSafe) {
    GardenSnapshot g = small_garden();
    // Changes a copy of the grid and puts that into the snapshot, since the pointer in the
    // snapshot is shared.
    auto grid = std::make_shared<sim::VoxelData>(*g.grid);
    grid->data[3] = std::numeric_limits<float>::quiet_NaN();
    g.grid = grid;
    g.state.moss[2] = std::numeric_limits<float>::infinity();
    g.state.sunlight[1] = std::numeric_limits<float>::quiet_NaN();
    g.state.moss_type[4] = 7;
    g.lake_memory[9] = std::numeric_limits<float>::quiet_NaN();
    g.ambient_humidity = 3.0f;
    g.simulation_speed = std::numeric_limits<double>::quiet_NaN();
    GardenSnapshot back;
    std::string why;
    ASSERT_TRUE(decode_garden(encode_garden(g), back, why)) << why;
    // Each bad value has its own replacement: the density becomes -1, which is air, and sunlight
    // returns to its initial value, while moss and species fall to 0.
    EXPECT_EQ(back.grid->data[3], -1.0f);
    EXPECT_EQ(back.state.moss[2], 0.0f);
    EXPECT_EQ(back.state.sunlight[1], sim::SurfaceState::INITIAL_SUNLIGHT);
    EXPECT_EQ(back.state.moss_type[4], 0);
    // A lake entry that is not a number is dropped whole, not replaced.
    EXPECT_FALSE(back.lake_memory.contains(9));
    EXPECT_EQ(back.ambient_humidity, 0.95f);
    EXPECT_EQ(back.simulation_speed, 1.0);
}

TEST(GardenTime, AwayIsTheWallClockGapCappedAndNeverNegative) {
    struct Case {
        int64_t saved, now, away;
    };
    // The last two rows have gaps that do not fit in an int64_t, so a plain now - saved would
    // overflow. Ten days lie beyond the cap.
    constexpr Case CASES[] = {
        {1000, 1000, 0},
        {1000, 4600, 3600},
        {1000, 900, 0},  // the clock went backwards
        {0, 10 * 86400, Garden::MAX_AWAY_SECONDS},
        {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), Garden::MAX_AWAY_SECONDS},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 0},
    };
    for (const Case& c : CASES) EXPECT_EQ(seconds_away(c.saved, c.now), c.away) << c.saved << " " << c.now;

    // The 30 odd seconds are dropped, not rounded up, and below one hour the hour part disappears.
    EXPECT_EQ(growth_duration_text(3 * 3600 + 12 * 60 + 30), "3 h 12 min");
    EXPECT_EQ(growth_duration_text(12 * 60), "12 min");
    EXPECT_EQ(growth_duration_text(59), "less than a minute");
}

TEST(GardenTime, TheCatchUpRunsAtMostItsTicksAndGrowsEveryTick) {
    struct Case {
        double seconds;
        int64_t ticks, step;
    };
    // A tick stands for 0.18 s: 2700 / 0.18 = 15000 and 3600 / 0.18 = 20000. From 43200 s on the
    // ticks stay at 240000, so 90000 s gives no more, and zero or negative time gives none.
    constexpr Case CASES[] = {
        {0.0, 0, 1},        {-5.0, 0, 1},          {0.18, 1, 1},          {2700.0, 15000, 1},
        {3600.0, 20000, 2}, {43200.0, 240000, 16}, {90000.0, 240000, 16},
    };
    for (const Case& c : CASES) {
        const CatchUpPlan p = catch_up_plan(c.seconds);
        EXPECT_EQ(p.ticks, c.ticks) << c.seconds;
        EXPECT_EQ(p.step, c.step) << c.seconds;
        // Rounds up to count the steps actually run: 20000 ticks by 2 make 10000, and 240000 by 16
        // make 15000.
        EXPECT_LE((p.ticks + p.step - 1) / p.step, Garden::MAX_CATCH_UP_TICKS);
    }
}

}  // namespace
}  // namespace verdantia::game
