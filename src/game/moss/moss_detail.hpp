#pragma once
// Level of detail of the moss by camera distance. The tufts nearest the camera draw their species' full
// mesh; the next ones, out to `mid_distance`, the species' LOW mesh with the same material, so the
// cushions keep their shape and shading where a tuft still spans dozens of pixels; the rest draw the
// species' small stand-in (`MossMeshFactory::build_far`) with a cheap material, and a far tuft narrower on
// screen than `min_pixels` is left out. Every part is handed over nearest first, so that the nearest
// tufts fill the depth buffer before the ones they hide are shaded.

#include <glm/vec3.hpp>
#include <vector>

namespace verdantia::game {

struct MossDetail {
    /// Tufts whose origin lies closer than this to the camera (rock units) may draw the full mesh.
    float near_distance = 4.0f;
    /// At most this many tufts of a species draw the full mesh, the nearest ones. Up close a tuft covers
    /// hundreds of pixels, and the full meshes' shells and shadows are what a frame then pays for.
    int max_near = 120;
    /// Tufts closer than this that do not draw the full mesh draw the species' LOW mesh.
    float mid_distance = 6.5f;
    /// Far tufts narrower than this on screen are not drawn.
    float min_pixels = 0.75f;
    /// Screen pixels covered by one rock unit at distance 1 (the projection's focal length in pixels).
    float pixels_per_unit = 600.0f;
    /// Far tufts whose up axis points away from the camera by more than this cosine sit on stone that
    /// faces away from it, behind the rock, and are not drawn; the margin keeps those at the rock's
    /// outline, which stand out over it.
    float away_cosine = 0.25f;
    /// The camera moves this far (rock units) before the tufts are sorted again.
    float refresh_distance = 0.25f;
};

/// Instance buffers (16 floats per instance) of one species, sorted by distance.
struct MossDetailSplit {
    std::vector<float> near;
    std::vector<float> mid;
    std::vector<float> far;
};

/// Sorts the instances of `buffer` by their origin's distance to `camera` (both in the moss nodes'
/// space): of the tufts within `near_distance` the `max_near` nearest are near, the other tufts within
/// `mid_distance` are middle; the rest are far; each part nearest first (ties in `buffer`'s order). Tufts
/// facing away from the camera (`away_cosine`) are left out, and take no place among the near ones. Far away, the side
/// tufts that follow a node's main tuft (same colour, smaller, within 0.12) are folded into it: the main tuft grows to
/// their joint area, by at most 1.5 times. A trailing partial instance is ignored.
[[nodiscard]] MossDetailSplit split_moss_instances(const std::vector<float>& buffer, const glm::vec3& camera,
                                                   const MossDetail& detail);

/// On-screen width in pixels of a tuft whose x axis has length `scale`, at `distance` from the camera.
[[nodiscard]] float moss_tuft_pixels(float scale, float distance, const MossDetail& detail);

}  // namespace verdantia::game
