#pragma once
// The Passage of Time: the scene falls into night, the rock weathers by what flowed and grew on it and is
// meshed again, and the day returns. The sequence itself is `DioramaController::trigger_long_cycle`
// (epoch_cycle.cpp); this file holds the parts it hands to a worker task and the rule that keeps the
// player's springs on the weathered rock.

#include <memory>
#include <vector>

#include "game/diorama/landscape_build.hpp"
#include "sim/erosion/erosion_graph_view.hpp"
#include "sim/erosion/erosion_solver.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

/// What the epoch's worker task leaves for the main thread.
struct EpochErosion {
    /// The eroded clone of the grid; installed whole once the task is joined.
    std::shared_ptr<sim::VoxelData> grid;
    /// The solver's writes, one entry per node of the graph the copy was taken from.
    std::vector<float> sand;
    std::vector<float> cracks;
    sim::ErosionResult result;
    /// Mesh, graph and collision shape of the eroded clone (no surface when the erosion left none).
    LandscapeBuild built;
};

/// The worker-task half of an epoch, on private data only: clones `grid`, erodes the clone with the
/// epoch's strength when `graph` is given (its `sand` and `cracks` start from `sand` and `cracks`) and
/// then clears every piece of stone the erosion cut loose from the rest of the rock, and builds mesh, graph
/// and collision shape of the clone (fast mesh on phones and tablets).
[[nodiscard]] EpochErosion erode_and_rebuild(const sim::VoxelData& grid, const sim::ErosionGraphCopy* graph,
                                             std::vector<float> sand, std::vector<float> cracks, float voxel_scale,
                                             bool mobile);

/// How far a spring follows its stone across an epoch, in scene units. One epoch's channels cut up to
/// three voxels (0.75) under a spring, well past the 0.6 of the state transfer; four voxels more leave
/// room for the smoothing of the new mesh without reaching another part of the rock.
inline constexpr float SPRING_REATTACH_REACH = 1.75f;

/// A spring the player placed survives the weathering of the stone under it. For every spring of
/// `old_graph` that the state transfer did not carry to a spring of `new_graph` within the transfer
/// distance, the nearest node of `new_graph` within `reach` becomes a spring. Returns the number of
/// springs so re-attached. Hold the lock that guards both graphs.
int reattach_springs(const sim::SurfaceGraph& old_graph, sim::SurfaceGraph& new_graph,
                     float reach = SPRING_REATTACH_REACH);

}  // namespace verdantia::game
