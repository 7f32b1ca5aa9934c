/*
 * Moves data into and out of a tick: the state is copied out of the graph, computed elsewhere and
 * moved back, and render payloads are merged part by part. The row flags decide which arrays take
 * part.
 */
#include "sim/tick/tick.hpp"

#include <algorithm>

namespace verdantia::sim {

void TickPayload::merge_newer(TickPayload&& newer) {
    if (newer.water) water = std::move(newer.water);
    if (newer.lakes) lakes = std::move(newer.lakes);
    if (newer.moss) moss = std::move(newer.moss);
    if (newer.debug) debug = std::move(newer.debug);
}

SurfaceState take_tick_state(const SurfaceGraph& graph, int count) {
    SurfaceState state;
    const auto n = static_cast<size_t>(std::max(count, 0));
    SurfaceState::for_each_array_pair(state, graph, [n](const auto& row, auto& copy, const auto& source) {
        if (!row.has(TICK_WRITES) && !row.has(TICK_READS)) return;
        // A safe-count array shorter than the count is copied whole: with a count of 10 and 8
        // entries, 8 are taken.
        const size_t length = row.has(IN_SAFE_COUNT) ? std::min(n, source.size()) : source.size();
        copy.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(length));
    });
    return state;
}

void write_back_tick_state(SurfaceGraph& graph, SurfaceState&& state) {
    SurfaceState::for_each_array_pair(graph, state, [](const auto& row, auto& target, auto& result) {
        // Arrays that were only read stay as the graph has them.
        if (row.has(TICK_WRITES) && !result.empty()) target = std::move(result);
    });
}

}  // namespace verdantia::sim
