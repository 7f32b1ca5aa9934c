#pragma once
// Seeding moss by hand, outside the ecology's own germination: the developer controls' "seed every
// damp surface" command.

namespace verdantia::sim {

class SurfaceGraph;

/// Every damp bare node up to the safe count gets moss 30 and the species its spot suggests: a node
/// whose moisture (`moisture`, or `water` / 255 when that array is short) is at least 0.14, that is
/// not under a pool and has moss below 20 becomes sphagnum above moisture 0.45, else sheet moss where
/// |normal y| is below 0.6, else pincushion. Returns the number of nodes seeded. The caller holds the
/// lock that guards the graph's state arrays.
int seed_all_damp_surfaces(SurfaceGraph& graph);

}  // namespace verdantia::sim
