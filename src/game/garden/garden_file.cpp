/*
 * Turns a garden snapshot into one compressed block of bytes and back. encode_garden checks that
 * the arrays agree in length, writes each part as a named section into a body, compresses the body
 * and puts a checksummed header before it. decode_garden undoes this from the outside in: header,
 * size limits, inflation, section checksums, then the sections by name, so that sizes are checked
 * before they are used to allocate. Both must spell out the same fields in the same order. Neither
 * touches the disk or keeps state between calls.
 */
#include "game/garden/garden_file.hpp"

#include <fmt/format.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

namespace verdantia::game {
namespace {

constexpr char MAGIC[8] = {'V', 'R', 'D', 'N', 'G', 'R', 'D', 'N'};
// Level 3 is zstd's default: a garden of a few MB compresses in some 10 ms on one core.
constexpr int ZSTD_LEVEL = 3;
// These numbers are stored in the file ahead of each state array's values, so changing one makes
// existing files fail the kind check.
constexpr uint8_t KIND_FLOAT = 0, KIND_INT = 1, KIND_VEC3 = 2;
constexpr float AIR_DENSITY = -1.0f;
// Grids beyond this edge cannot be the game's and would only make a reader allocate.
constexpr uint32_t MAX_GRID_EDGE = 512;

uint32_t crc_of(std::span<const uint8_t> bytes) {
    // crc32 with a null buffer gives the starting value, 0; an empty section therefore has CRC 0
    // on both sides.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt; sections stay far below 4 GiB (the body is at most 64 MiB).
    crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    return static_cast<uint32_t>(crc);
}

// Little-endian appends, spelled out so that the file is the same on every host.
class Writer {
public:
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<uint64_t>(v)); }
    void vec3(const glm::vec3& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void raw(std::span<const uint8_t> b) { bytes.insert(bytes.end(), b.begin(), b.end()); }

private:
    // Lowest byte first, n bytes in all: put(0x1234, 2) appends 0x34, then 0x12.
    void put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Bounds-checked little-endian reads: once a read runs past the end, every later one fails too.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : bytes_(b) {}
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] size_t left() const { return ok_ ? bytes_.size() - at_ : 0; }
    [[nodiscard]] bool at_end() const { return ok_ && at_ == bytes_.size(); }
    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint16_t u16() { return static_cast<uint16_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    uint64_t u64() { return get(8); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    glm::vec3 vec3() {
        // Declared one after the other, which fixes the reading order as x, y, z; as arguments of
        // a function call their order would be open.
        const float x = f32(), y = f32(), z = f32();
        return {x, y, z};
    }
    std::span<const uint8_t> take(size_t n) {
        // at_ never passes the size, so the subtraction cannot wrap, whereas at_ + n could for a
        // huge n.
        if (!ok_ || bytes_.size() - at_ < n) {
            ok_ = false;
            return {};
        }
        const auto out = bytes_.subspan(at_, n);
        at_ += n;
        return out;
    }

private:
    uint64_t get(int n) {
        // A failed take gives an empty span and so the value 0; callers can read several fields
        // and test ok() once before using them.
        const std::span<const uint8_t> b = take(static_cast<size_t>(n));
        uint64_t v = 0;
        for (size_t i = 0; i < b.size(); ++i) v |= uint64_t{b[i]} << (8 * i);
        return v;
    }
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// A section is name length (2 bytes), name, payload length (4), CRC (4) and payload: "grid" takes
// 2 + 4 + 4 + 4 = 14 bytes before its payload. count ends up in the header.
void put_section(Writer& body, uint32_t& count, std::string_view name, const Writer& payload) {
    body.u16(static_cast<uint16_t>(name.size()));
    body.raw({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    body.u32(static_cast<uint32_t>(payload.bytes.size()));
    body.u32(crc_of(payload.bytes));
    body.raw(payload.bytes);
    ++count;
}

template <typename T>
constexpr uint8_t kind_of() {
    // A state array of a further element type needs a branch here, in put_value, get_value and
    // made_safe, and its size in decode_garden.
    if constexpr (std::is_same_v<T, float>) return KIND_FLOAT;
    if constexpr (std::is_same_v<T, int32_t>) return KIND_INT;
    return KIND_VEC3;
}

template <typename T>
void put_value(Writer& w, const T& v) {
    if constexpr (std::is_same_v<T, float>) w.f32(v);
    if constexpr (std::is_same_v<T, int32_t>) w.i32(v);
    if constexpr (std::is_same_v<T, glm::vec3>) w.vec3(v);
}

template <typename T>
T get_value(Reader& r) {
    if constexpr (std::is_same_v<T, float>) return r.f32();
    if constexpr (std::is_same_v<T, int32_t>) return r.i32();
    if constexpr (std::is_same_v<T, glm::vec3>) return r.vec3();
}

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A value no solver could take becomes its array's starting value (a species out of the three, none).
template <typename T, typename Row>
T made_safe(const Row& row, T v) {
    if constexpr (std::is_same_v<T, float>) return std::isfinite(v) ? v : row.initial;
    if constexpr (std::is_same_v<T, glm::vec3>) return finite(v) ? v : glm::vec3(row.initial);
    if constexpr (std::is_same_v<T, int32_t>) {
        // Other integer arrays pass unchanged; here 120, say, becomes 0.
        if (std::string_view(row.name) == "moss_type" && v != 0 && v != 100 && v != 150 && v != 200) return 0;
        return v;
    }
}

// The payload is a view into the inflated body, so a section must not outlive that buffer; the
// name is a copy.
struct Section {
    std::string name;
    std::span<const uint8_t> payload;
};

}  // namespace

std::vector<uint8_t> encode_garden(const GardenSnapshot& g) {
    // An empty vector is the one sign of failure: no grid, arrays of unequal length, a body over
    // the limit or an error from zstd.
    if (!g.grid) return {};
    const sim::VoxelData& grid = *g.grid;
    const size_t n = grid.voxel_count();
    if (grid.material_type.size() != n || grid.cracks.size() != n) return {};
    const size_t nodes = g.positions.size();
    bool lengths_agree = true;
    sim::SurfaceState::for_each_array(g.state, [&](const auto&, const auto& array) {
        lengths_agree = lengths_agree && array.size() == nodes;
    });
    if (!lengths_agree) return {};

    Writer body;
    uint32_t sections = 0;
    {
        Writer s;
        s.u32(static_cast<uint32_t>(grid.width));
        s.u32(static_cast<uint32_t>(grid.height));
        s.u32(static_cast<uint32_t>(grid.depth));
        // Three edges of 4 bytes, then 4 + 1 + 1 bytes a voxel: a 2x2x2 grid takes 12 + 6 · 8 =
        // 60.
        s.bytes.reserve(12 + 6 * n);
        for (const float d : grid.data) s.f32(d);
        s.raw(grid.material_type);
        s.raw(grid.cracks);
        put_section(body, sections, "grid", s);
    }
    {
        Writer s;
        s.u32(static_cast<uint32_t>(nodes));
        for (const glm::vec3& p : g.positions) s.vec3(p);
        put_section(body, sections, "nodes", s);
    }
    sim::SurfaceState::for_each_array(g.state, [&](const auto& row, const auto& array) {
        using T = typename std::decay_t<decltype(array)>::value_type;
        Writer s;
        s.u8(kind_of<T>());
        s.u32(static_cast<uint32_t>(array.size()));
        for (const T& v : array) put_value(s, v);
        // The array's name is its key in the file: after a row of the list is renamed,
        // decode_garden reports the section as missing in existing files.
        put_section(body, sections, std::string("state/") + row.name, s);
    });
    {
        Writer s;
        s.u32(static_cast<uint32_t>(g.springs.size()));
        for (const glm::vec3& p : g.springs) s.vec3(p);
        put_section(body, sections, "springs", s);
    }
    {
        Writer s;
        s.u32(static_cast<uint32_t>(g.lake_memory.size()));
        for (const auto& [key, level] : g.lake_memory) {
            s.i32(key);
            s.f32(level);
        }
        put_section(body, sections, "lakes", s);
    }
    {
        Writer s;
        s.f32(g.ambient_humidity);
        s.f64(g.simulation_speed);
        s.f64(g.sun_time);
        s.i64(g.saved_at);
        put_section(body, sections, "world", s);
    }
    // The reader's own limit, applied here so that no file is written that decode_garden would
    // turn away for its size.
    if (body.bytes.size() > MAX_GARDEN_BODY_BYTES) return {};

    // The bound is the largest size the result can take, so the buffer suffices; the resize
    // afterwards cuts it to the bytes used.
    std::vector<uint8_t> compressed(ZSTD_compressBound(body.bytes.size()));
    const size_t packed = ZSTD_compress(compressed.data(), compressed.size(), body.bytes.data(), body.bytes.size(),
                                        ZSTD_LEVEL);
    if (ZSTD_isError(packed)) return {};
    compressed.resize(packed);

    Writer file;
    file.raw({reinterpret_cast<const uint8_t*>(MAGIC), sizeof MAGIC});
    file.u32(GARDEN_FORMAT_VERSION);
    file.u32(sections);
    file.u64(body.bytes.size());
    file.u64(compressed.size());
    // The argument is computed before u32 appends, so the CRC covers the 8 + 4 + 4 + 8 + 8 = 32
    // bytes before it and not itself.
    file.u32(crc_of(file.bytes));
    file.bytes.reserve(GARDEN_HEADER_BYTES + compressed.size());
    file.raw(compressed);
    // A member of a local is not moved on return by itself; without std::move the whole buffer
    // would be copied.
    return std::move(file.bytes);
}

bool decode_garden(std::span<const uint8_t> bytes, GardenSnapshot& out, std::string& why) {
    // Reset first, then filled section by section: after a false return out can hold part of a
    // garden and must not be used.
    out = {};
    if (bytes.size() < sizeof MAGIC || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) {
        why = "not a garden file (wrong magic)";
        return false;
    }
    if (bytes.size() < GARDEN_HEADER_BYTES) {
        why = fmt::format("the file is cut short: {} bytes, shorter than its header", bytes.size());
        return false;
    }
    Reader header(bytes.first(GARDEN_HEADER_BYTES));
    header.take(sizeof MAGIC);
    const uint32_t version = header.u32();
    const uint32_t section_count = header.u32();
    const uint64_t body_size = header.u64();
    const uint64_t packed_size = header.u64();
    const uint32_t header_crc = header.u32();
    // Checked before the other header fields are acted on, so a damaged size or version is
    // reported as damage and not taken at its word.
    if (header_crc != crc_of(bytes.first(GARDEN_HEADER_BYTES - 4))) {
        why = "the header's CRC does not match";
        return false;
    }
    if (version != GARDEN_FORMAT_VERSION) {
        why = fmt::format("format version {} is not one this game reads (it reads version {})", version,
                          GARDEN_FORMAT_VERSION);
        return false;
    }
    // Comes before the buffer of body_size bytes is allocated, so the header cannot ask for more
    // than the limit.
    if (body_size > MAX_GARDEN_BODY_BYTES) {
        why = fmt::format("the body would inflate to {} bytes, past the limit of 64 MiB", body_size);
        return false;
    }
    const size_t available = bytes.size() - GARDEN_HEADER_BYTES;
    if (packed_size > available) {
        why = fmt::format("the file is cut short: {} of its {} compressed bytes are there", available, packed_size);
        return false;
    }
    if (packed_size < available) {
        why = fmt::format("{} bytes follow the compressed body", available - packed_size);
        return false;
    }
    const std::span<const uint8_t> packed = bytes.subspan(GARDEN_HEADER_BYTES);
    // The frame must say how large it inflates, and say the same as the header: zstd then never writes
    // past the buffer of that size, whatever the frame holds.
    const unsigned long long frame_size = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (frame_size == ZSTD_CONTENTSIZE_ERROR || frame_size == ZSTD_CONTENTSIZE_UNKNOWN) {
        why = "the body is not a whole zstd frame";
        return false;
    }
    if (frame_size != body_size) {
        why = fmt::format("the body would inflate to {} bytes, not the {} its header gives", frame_size, body_size);
        return false;
    }
    std::vector<uint8_t> body(body_size);
    const size_t inflated = ZSTD_decompress(body.data(), body.size(), packed.data(), packed.size());
    if (ZSTD_isError(inflated) || inflated != body_size) {
        why = fmt::format("the body does not inflate: {}",
                          ZSTD_isError(inflated) ? ZSTD_getErrorName(inflated) : "it is shorter than its header says");
        return false;
    }

    std::vector<Section> sections;
    Reader r(body);
    // An empty body ends the loop at once. A read past the end clears ok(), and the break leaves
    // the reporting to the test below.
    while (r.ok() && !r.at_end()) {
        const uint16_t name_len = r.u16();
        const std::span<const uint8_t> name = r.take(name_len);
        const uint32_t len = r.u32();
        const uint32_t crc = r.u32();
        const std::span<const uint8_t> payload = r.take(len);
        if (!r.ok()) break;
        Section s{std::string(name.begin(), name.end()), payload};
        if (crc != crc_of(payload)) {
            why = fmt::format("the CRC of section '{}' does not match", fmt::format("{}", s.name.substr(0, 40)));
            return false;
        }
        sections.push_back(std::move(s));
    }
    // The count comes from the header, so sections missing at a clean boundary, where no read
    // fails, are noticed too.
    if (!r.ok() || sections.size() != section_count) {
        why = "the body's sections are cut short or miscounted";
        return false;
    }
    const auto find = [&](std::string_view name) -> const Section* {
        // The first section of a name wins; unknown names are counted but otherwise ignored, and
        // their order in the file does not matter.
        const auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name == name; });
        return it == sections.end() ? nullptr : &*it;
    };
    const auto missing = [&](std::string_view name) {
        // Returns false so that callers can set why and leave in one statement.
        why = fmt::format("the file has no '{}' section", name);
        return false;
    };

    // The stone.
    const Section* grid_section = find("grid");
    if (!grid_section) return missing("grid");
    {
        Reader s(grid_section->payload);
        const uint32_t w = s.u32(), h = s.u32(), d = s.u32();
        if (!s.ok() || w == 0 || h == 0 || d == 0 || w > MAX_GRID_EDGE || h > MAX_GRID_EDGE || d > MAX_GRID_EDGE) {
            why = "the grid's size is not one of a rock";
            return false;
        }
        const size_t n = size_t{w} * h * d;
        // The size must match exactly before the grid is allocated; as the payload lies inside the
        // limited body, this bounds the allocation as well. With edges up to 512, 6 · n is at most
        // 805,306,368.
        if (s.left() != 6 * n) {
            why = fmt::format("the grid of {}x{}x{} voxels holds {} bytes, not {}", w, h, d, s.left(), 6 * n);
            return false;
        }
        auto grid = std::make_shared<sim::VoxelData>(static_cast<int>(w), static_cast<int>(h), static_cast<int>(d));
        for (size_t i = 0; i < n; ++i) {
            const float v = s.f32();
            grid->data[i] = std::isfinite(v) ? v : AIR_DENSITY;
        }
        const std::span<const uint8_t> material = s.take(n);
        const std::span<const uint8_t> cracks = s.take(n);
        std::copy(material.begin(), material.end(), grid->material_type.begin());
        std::copy(cracks.begin(), cracks.end(), grid->cracks.begin());
        out.grid = std::move(grid);
    }

    // The surface: positions, then every state array of the list at one entry a position.
    const Section* nodes_section = find("nodes");
    if (!nodes_section) return missing("nodes");
    {
        Reader s(nodes_section->payload);
        const uint32_t count = s.u32();
        // Widened to size_t before multiplying: in 32 bits a count of 357,913,942 times 12 would
        // wrap to 8 and pass for a tiny section.
        if (!s.ok() || s.left() != size_t{count} * 12) {
            why = "the node positions are cut short";
            return false;
        }
        out.positions.resize(count);
        for (glm::vec3& p : out.positions) {
            p = s.vec3();
            // A position has no starting value to fall back on, and the state is later laid on the
            // rock by position, so one bad value refuses the file where a bad state value is
            // merely replaced.
            if (!finite(p)) {
                why = "a node position is not a finite number";
                return false;
            }
        }
    }
    const size_t nodes = out.positions.size();
    bool arrays_ok = true;
    sim::SurfaceState::for_each_array(out.state, [&](const auto& row, auto& array) {
        using T = typename std::decay_t<decltype(array)>::value_type;
        // for_each_array goes on to the remaining arrays after a failure; this keeps the first
        // reason in why.
        if (!arrays_ok) return;
        const std::string name = std::string("state/") + row.name;
        const Section* section = find(name);
        if (!section) {
            arrays_ok = missing(name);
            return;
        }
        Reader s(section->payload);
        const uint8_t kind = s.u8();
        const uint32_t count = s.u32();
        const size_t value_bytes = std::is_same_v<T, glm::vec3> ? 12 : 4;
        if (!s.ok() || kind != kind_of<T>() || s.left() != size_t{count} * value_bytes) {
            why = fmt::format("the array {} is malformed", row.name);
            arrays_ok = false;
            return;
        }
        if (count != nodes) {
            why = fmt::format("the array {} holds {} entries for {} nodes", row.name, count, nodes);
            arrays_ok = false;
            return;
        }
        array.resize(count);
        for (T& v : array) v = made_safe(row, get_value<T>(s));
    });
    if (!arrays_ok) return false;

    const Section* springs = find("springs");
    if (!springs) return missing("springs");
    {
        Reader s(springs->payload);
        const uint32_t count = s.u32();
        if (!s.ok() || s.left() != size_t{count} * 12) {
            why = "the springs are cut short";
            return false;
        }
        // A non-finite spring is skipped, so fewer than count may come back.
        for (uint32_t i = 0; i < count; ++i)
            if (const glm::vec3 p = s.vec3(); finite(p)) out.springs.push_back(p);
    }
    const Section* lakes = find("lakes");
    if (!lakes) return missing("lakes");
    {
        Reader s(lakes->payload);
        const uint32_t count = s.u32();
        if (!s.ok() || s.left() != size_t{count} * 8) {
            why = "the lake memory is cut short";
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t key = s.i32();
            const float level = s.f32();
            // A bad level drops that entry alone; a key that occurs twice keeps its last finite
            // level.
            if (std::isfinite(level)) out.lake_memory[key] = level;
        }
    }
    const Section* world = find("world");
    if (!world) return missing("world");
    {
        Reader s(world->payload);
        const float humidity = s.f32();
        const double speed = s.f64();
        const double sun_time = s.f64();
        const int64_t saved_at = s.i64();
        // at_end requires the section to be exactly 4 + 8 + 8 + 8 = 28 bytes, so trailing data is
        // refused too.
        if (!s.ok() || !s.at_end()) {
            why = "the world section is malformed";
            return false;
        }
        // Out-of-range values are pulled in rather than refused: a speed of 9 becomes 5, and NaN
        // becomes 1. saved_at is kept as it is, since seconds_away bounds the result for any pair
        // of clock values.
        out.ambient_humidity = std::isfinite(humidity) ? std::clamp(humidity, 0.05f, 0.95f) : 0.35f;
        out.simulation_speed = std::isfinite(speed) ? std::clamp(speed, 0.0, 5.0) : 1.0;
        out.sun_time = std::isfinite(sun_time) ? sun_time : 0.0;
        out.saved_at = saved_at;
    }
    why.clear();
    return true;
}

}  // namespace verdantia::game
