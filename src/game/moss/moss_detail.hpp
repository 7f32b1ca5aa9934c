#pragma once
// Level of detail of the moss by camera distance. A tuft near the camera draws its species' full mesh;
// one farther away draws the species' small stand-in (`MossMeshFactory::build_far`) with a cheap
// material and casts no shadow; a far tuft narrower on screen than `min_pixels` is left out. Far away
// a tuft covers a few pixels, where the full mesh's hundreds of triangles cost the renderer far more
// than they show.

#include <glm/vec3.hpp>
#include <vector>

namespace verdantia::game {

struct MossDetail {
    /// Tufts whose origin lies closer than this to the camera (rock units) draw the full mesh.
    float near_distance = 5.0f;
    /// At most this many tufts of a species draw the full mesh, the nearest ones; the rest are far. Up
    /// close a tuft covers hundreds of pixels, and the full meshes' shading is what a frame then pays for.
    int max_near = 400;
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
    std::vector<float> far;
};

/// Sorts the instances of `buffer` by their origin's distance to `camera` (both in the moss nodes'
/// space), keeping their order within each part; of the tufts within `near_distance` the `max_near`
/// nearest are near. Far tufts facing away from the camera (`away_cosine`) are left out. Far away, the side tufts that
/// follow a node's main tuft (same colour, smaller, within 0.12) are folded into it: the main tuft grows to their joint
/// area, by at most 1.5 times. A trailing partial instance is ignored.
[[nodiscard]] MossDetailSplit split_moss_instances(const std::vector<float>& buffer, const glm::vec3& camera,
                                                   const MossDetail& detail);

/// On-screen width in pixels of a tuft whose x axis has length `scale`, at `distance` from the camera.
[[nodiscard]] float moss_tuft_pixels(float scale, float distance, const MossDetail& detail);

}  // namespace verdantia::game
