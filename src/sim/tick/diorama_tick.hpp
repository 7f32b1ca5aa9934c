#pragma once
// The simulation tick of the diorama: the water tick, then the moss tick on the water's results. Both
// read and write the one copy of the state taken at the tick's start, which becomes the tick's result
// beside the render data of the frame; the solvers keep their scratch from tick to tick. Owned by the
// simulation thread: `run` is only ever called from one tick at a time.

#include "sim/moss/moss_ecology.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/tick/tick.hpp"
#include "sim/water/water_system.hpp"

namespace verdantia::sim {

class DioramaTick {
public:
    /// One tick over the first `count` nodes of `geometry` (whose unchanging arrays only are read).
    [[nodiscard]] TickResult run(const SurfaceGraph& geometry, int count, const TickInputs& inputs, SurfaceState state);

    /// Carries the lake memory from tick to tick.
    WaterSystem water;
    /// Draws from the run's moss stream.
    MossEcology moss;
};

}  // namespace verdantia::sim
