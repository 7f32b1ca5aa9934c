/*
 * Plants starter moss in one pass over the graph's nodes, writing mass and species in place;
 * planted nodes hold 30, so a repeat run skips them.
 */
#include "sim/moss/moss_seeding.hpp"

#include <cmath>

#include "sim/moss/moss_instance_buffers.hpp"
#include "sim/terrain/surface_graph.hpp"

namespace verdantia::sim {

int seed_all_damp_surfaces(SurfaceGraph& graph) {
    const int n = graph.get_safe_node_count();
    const bool have_moisture = static_cast<int>(graph.moisture.size()) == n;
    int seeded = 0;
    for (int i = 0; i < n; ++i) {
        // On the fallback scale, water 36 gives 0.141 and passes the 0.14 floor, while 35 gives
        // 0.137 and fails.
        const float moisture = have_moisture ? graph.moisture[i] : graph.water[i] / 255.0f;
        // The negated comparison also skips a node whose moss is NaN.
        if (moisture < 0.14f || graph.is_pool[i] > 0 || !(graph.moss[i] < 20.0f)) continue;
        graph.moss[i] = 30.0f;
        if (moisture > 0.45f)
            graph.moss_type[i] = MOSS_SPHAGNUM;
        else if (std::abs(graph.normals[i].y) < 0.6f)
            graph.moss_type[i] = MOSS_SHEET;
        else
            graph.moss_type[i] = MOSS_PINCUSHION;
        ++seeded;
    }
    return seeded;
}

}  // namespace verdantia::sim
