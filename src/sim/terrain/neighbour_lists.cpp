#include "sim/terrain/neighbour_lists.hpp"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace verdantia::sim {
namespace {

// Below this many vertices the parallel loop costs more than it saves.
constexpr size_t PARALLEL_GRAIN = 2048;

}  // namespace

NeighbourLists build_neighbour_lists(std::span<const uint32_t> indices, size_t vertex_count) {
    NeighbourLists lists;
    if (vertex_count == 0) return lists;
    const size_t triangle_count = indices.size() / 3;

    // Triangles incident to each vertex, in ascending triangle order (a counting sort). A triangle that
    // names a vertex twice is listed once for it.
    std::vector<uint32_t> incidence_start(vertex_count + 1, 0);
    for (size_t t = 0; t < triangle_count; ++t) {
        const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        ++incidence_start[a + 1];
        if (b != a) ++incidence_start[b + 1];
        if (c != a && c != b) ++incidence_start[c + 1];
    }
    for (size_t v = 0; v < vertex_count; ++v) incidence_start[v + 1] += incidence_start[v];
    std::vector<uint32_t> incident(incidence_start[vertex_count]);
    {
        std::vector<uint32_t> cursor(incidence_start.begin(), incidence_start.end() - 1);
        for (size_t t = 0; t < triangle_count; ++t) {
            const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
            incident[cursor[a]++] = static_cast<uint32_t>(t);
            if (b != a) incident[cursor[b]++] = static_cast<uint32_t>(t);
            if (c != a && c != b) incident[cursor[c]++] = static_cast<uint32_t>(t);
        }
    }

    // Each incident triangle adds at most two neighbours, so 2 × incidences bounds every list. Lists are
    // written into those slots first and compacted afterwards.
    std::vector<int32_t> slots(2 * incident.size());
    std::vector<uint32_t> degree(vertex_count, 0);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, vertex_count, PARALLEL_GRAIN),
                      [&](const tbb::blocked_range<size_t>& range) {
                          for (size_t v = range.begin(); v != range.end(); ++v) {
                              int32_t* out = slots.data() + 2 * incidence_start[v];
                              uint32_t n = 0;
                              const auto add = [&](uint32_t other) {
                                  const auto id = static_cast<int32_t>(other);
                                  if (std::find(out, out + n, id) == out + n) out[n++] = id;
                              };
                              for (uint32_t k = incidence_start[v]; k < incidence_start[v + 1]; ++k) {
                                  const size_t t = incident[k];
                                  const uint32_t corner[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
                                  for (int s = 0; s < 3; ++s) {
                                      const uint32_t p = corner[s], q = corner[(s + 1) % 3];
                                      if (p == v && q != v) add(q);
                                      else if (q == v && p != v) add(p);
                                  }
                              }
                              degree[v] = n;
                          }
                      });

    lists.offsets.resize(vertex_count + 1);
    lists.offsets[0] = 0;
    for (size_t v = 0; v < vertex_count; ++v) lists.offsets[v + 1] = lists.offsets[v] + degree[v];
    lists.ids.resize(lists.offsets[vertex_count]);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, vertex_count, PARALLEL_GRAIN),
                      [&](const tbb::blocked_range<size_t>& range) {
                          for (size_t v = range.begin(); v != range.end(); ++v) {
                              std::copy_n(slots.data() + 2 * incidence_start[v], degree[v],
                                          lists.ids.data() + lists.offsets[v]);
                          }
                      });
    return lists;
}

}  // namespace verdantia::sim
