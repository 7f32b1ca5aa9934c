/*
 * Copies the leading nodes of a surface graph's arrays into vectors of its own and hands them out
 * again as spans. The copy is cut to the graph's safe count once, so that later reads need neither
 * the graph nor its lock.
 */
#include "sim/erosion/erosion_graph_view.hpp"

#include <algorithm>

#include "sim/terrain/surface_graph.hpp"

namespace verdantia::sim {

namespace {

template <typename T>
std::vector<T> first(const std::vector<T>& array, int count) {
    // A negative count gives an empty copy and a short array is copied whole: 5 entries with count
    // 8 give 5.
    const size_t n = std::min(array.size(), static_cast<size_t>(std::max(count, 0)));
    return {array.begin(), array.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace

ErosionGraphCopy ErosionGraphCopy::of(const SurfaceGraph& graph) {
    ErosionGraphCopy copy;
    const int count = graph.get_safe_node_count();
    copy.count = count;
    copy.positions = first(graph.positions, count);
    copy.normals = first(graph.normals, count);
    copy.crevice = first(graph.crevice, count);
    copy.flow_rate = first(graph.flow_rate, count);
    copy.is_waterfall_lip = first(graph.is_waterfall_lip, count);
    copy.waterfall_drop_dist = first(graph.waterfall_drop_dist, count);
    copy.waterfall_target_pos = first(graph.waterfall_target_pos, count);
    copy.moss = first(graph.moss, count);
    copy.water = first(graph.water, count);
    copy.is_pool = first(graph.is_pool, count);
    copy.sunlight = first(graph.sunlight, count);
    return copy;
}

ErosionGraphView ErosionGraphCopy::view() const {
    // Filled by position, so the order must match the fields of ErosionGraphView; two swapped
    // float arrays would still compile.
    return {count, positions, normals, crevice, flow_rate, is_waterfall_lip, waterfall_drop_dist, waterfall_target_pos,
            moss,  water,     is_pool, sunlight};
}

}  // namespace verdantia::sim
