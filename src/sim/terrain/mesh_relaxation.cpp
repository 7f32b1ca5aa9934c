#include "sim/terrain/mesh_relaxation.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "sim/core/parallel.hpp"
#include "sim/terrain/smooth_mesher.hpp"

namespace verdantia::sim::smooth_mesher_detail {
namespace {

// True when every value is +0 (bit for bit). Material and crack come from bytes, so a zero is always +0, and then a
// pass leaves them exactly as they are: sums of +0 are +0, and +0 + (+0 / count − +0) × rate is +0.
bool all_zero(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::bit_cast<uint32_t>(v) == 0; });
}

}  // namespace

void relax(std::vector<Float4>& positions, std::vector<float>& material, std::vector<float>& crack,
           const NeighbourLists& nb, int passes) {
    const size_t n = positions.size();
    // Rock without sand or cracks, as every fresh landscape is, keeps its material and crack through all
    // passes; only the positions move.
    const bool colours_move = !(all_zero(material) && all_zero(crack));
    const Float4 rate = splat(SmoothMesher::RELAX_POSITION_RATE);
    std::vector<Float4> next(n);
    for (int pass = 0; pass < passes; ++pass) {
        // Positions: Jacobi, every vertex from the positions at the start of the pass. The three sums run
        // side by side in one vector, each in neighbour order as the scalar formula sums it.
        const Float4* p = positions.data();
        Float4* out = next.data();
        parallel_for(size_t{0}, n, size_t{2048}, [&](size_t range_begin, size_t range_end) {
            for (size_t i = range_begin; i != range_end; ++i) {
                const auto list = nb[i];
                if (list.empty()) {
                    out[i] = p[i];
                    continue;
                }
                Float4 sum{};
                for (int32_t j : list) sum += p[j];
                const Float4 count = splat(static_cast<float>(list.size()));
                out[i] = p[i] + (sum / count - p[i]) * rate;
            }
        });
        // Material and crack: Gauss-Seidel in vertex order, each vertex seeing the values its earlier
        // neighbours already took in this pass. Inherently sequential; cheap next to the rest.
        if (colours_move) {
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
        }
        positions.swap(next);
    }
}

}  // namespace verdantia::sim::smooth_mesher_detail
