#include "sim/terrain/mesh_relaxation.hpp"

#include "sim/core/parallel.hpp"
#include "sim/terrain/smooth_mesher.hpp"

namespace verdantia::sim::smooth_mesher_detail {

void relax(std::vector<glm::vec3>& positions, std::vector<float>& material, std::vector<float>& crack,
           const NeighbourLists& nb, int passes) {
    const size_t n = positions.size();
    std::vector<glm::vec3> next(n);
    for (int pass = 0; pass < passes; ++pass) {
        // Positions: Jacobi, every vertex from the positions at the start of the pass. Plain floats keep
        // the sums in registers.
        const float* p = &positions[0].x;
        float* out = &next[0].x;
        parallel_for(size_t{0}, n, size_t{2048}, [&](size_t range_begin, size_t range_end) {
            for (size_t i = range_begin; i != range_end; ++i) {
                const auto list = nb[i];
                const float px = p[3 * i], py = p[3 * i + 1], pz = p[3 * i + 2];
                if (list.empty()) {
                    out[3 * i] = px, out[3 * i + 1] = py, out[3 * i + 2] = pz;
                    continue;
                }
                float sx = 0.0f, sy = 0.0f, sz = 0.0f;
                for (int32_t j : list) {
                    sx += p[3 * j];
                    sy += p[3 * j + 1];
                    sz += p[3 * j + 2];
                }
                const auto count = static_cast<float>(list.size());
                const float rate = SmoothMesher::RELAX_POSITION_RATE;
                out[3 * i] = px + (sx / count - px) * rate;
                out[3 * i + 1] = py + (sy / count - py) * rate;
                out[3 * i + 2] = pz + (sz / count - pz) * rate;
            }
        });
        // Material and crack: Gauss-Seidel in vertex order, each vertex seeing the values its earlier
        // neighbours already took in this pass. Inherently sequential; cheap next to the rest.
        for (size_t i = 0; i < n; ++i) {
            const auto list = nb[i];
            if (list.empty()) continue;
            float m = 0.0f, c = 0.0f;
            for (int32_t j : list) {
                m += material[j];
                c += crack[j];
            }
            const auto count = static_cast<float>(list.size());
            material[i] = material[i] + (m / count - material[i]) * SmoothMesher::RELAX_MATERIAL_RATE;
            crack[i] = crack[i] + (c / count - crack[i]) * SmoothMesher::RELAX_CRACK_RATE;
        }
        positions.swap(next);
    }
}

}  // namespace verdantia::sim::smooth_mesher_detail
