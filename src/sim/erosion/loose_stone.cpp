/*
 * Labels the solid voxels by flood fill, counts each piece as it grows, then sweeps the grid once
 * to empty all but the largest. Densities are written only after the labelling is complete, so the
 * floods see the grid unchanged.
 */
#include "sim/erosion/loose_stone.hpp"

#include <cstdint>
#include <vector>

namespace verdantia::sim {

int clear_loose_stone(VoxelData& grid) {
    const int n = static_cast<int>(grid.data.size());
    if (n == 0 || n != grid.width * grid.height * grid.depth) return 0;
    // Piece number of every solid voxel (0: air), by breadth-first floods through the six face neighbours
    // in index order.
    std::vector<int32_t> piece(static_cast<size_t>(n), 0);
    // Entry 0 stands for air, so piece numbers start at 1 and 0 can mean unvisited.
    std::vector<int> sizes{0};
    std::vector<int> queue;
    const int row = grid.width, layer = grid.width * grid.height;
    for (int start = 0; start < n; ++start) {
        if (piece[start] != 0 || !(grid.data[start] > 0.0f)) continue;
        const int32_t id = static_cast<int32_t>(sizes.size());
        sizes.push_back(0);
        queue.assign(1, start);
        piece[start] = id;
        // The queue grows during the loop, hence an index rather than an iterator.
        for (size_t head = 0; head < queue.size(); ++head) {
            const int i = queue[head];
            ++sizes[id];
            const int x = i % row, y = (i / row) % grid.height, z = i / layer;
            const auto visit = [&](bool inside, int j) {
                if (inside && piece[j] == 0 && grid.data[j] > 0.0f) {
                    // Marked when queued, not when taken out, so no voxel enters twice and sizes
                    // stay exact.
                    piece[j] = id;
                    queue.push_back(j);
                }
            };
            visit(x > 0, i - 1);
            visit(x < grid.width - 1, i + 1);
            visit(y > 0, i - row);
            visit(y < grid.height - 1, i + row);
            visit(z > 0, i - layer);
            visit(z < grid.depth - 1, i + layer);
        }
    }
    // Two entries mean air and a single piece: nothing is loose.
    if (sizes.size() <= 2) return 0;
    int32_t largest = 1;
    for (int32_t id = 2; id < static_cast<int32_t>(sizes.size()); ++id)
        if (sizes[id] > sizes[largest]) largest = id;
    int cleared = 0;
    for (int i = 0; i < n; ++i) {
        if (piece[i] == 0 || piece[i] == largest) continue;
        grid.data[i] = -1.0f;
        ++cleared;
    }
    return cleared;
}

}  // namespace verdantia::sim
