// The garden file's reader on arbitrary bytes: it never reads past the input or inflates past its
// limit, says why whenever it refuses, and what it accepts is a garden every solver can take (arrays one
// entry a node, finite values, known species) that writes and reads back as itself.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "game/garden/garden_file.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

bool finite(float v) {
    return std::isfinite(v);
}
bool finite(int32_t) {
    return true;
}
bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using verdantia::game::GardenSnapshot;
    GardenSnapshot garden;
    std::string why;
    if (!verdantia::game::decode_garden(std::span<const uint8_t>(data, size), garden, why)) {
        require(!why.empty() && why.find('\n') == std::string::npos);
        return 0;
    }
    require(why.empty() && garden.grid);
    for (const float d : garden.grid->data) require(std::isfinite(d));
    for (const glm::vec3& p : garden.positions) require(finite(p));
    verdantia::sim::SurfaceState::for_each_array(garden.state, [&](const auto&, const auto& array) {
        require(array.size() == garden.positions.size());
        for (const auto& v : array) require(finite(v));
    });
    for (const int32_t t : garden.state.moss_type) require(t == 0 || t == 100 || t == 150 || t == 200);
    require(garden.ambient_humidity >= 0.05f && garden.ambient_humidity <= 0.95f);
    require(garden.simulation_speed >= 0.0 && garden.simulation_speed <= 5.0);

    GardenSnapshot again;
    std::string why_again;
    require(verdantia::game::decode_garden(verdantia::game::encode_garden(garden), again, why_again));
    require(again.positions == garden.positions && again.state.moss == garden.state.moss &&
            again.grid->data == garden.grid->data && again.lake_memory == garden.lake_memory);
    return 0;
}
