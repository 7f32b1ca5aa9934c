#pragma once
// The moss specimen bench's sample stones and their moss, as pure data: the three rock meshes (a flat
// slab, a rounded boulder and a crevice ledge, each built in its own local space with y up and its
// footprint centred on the origin), the fixed scatter of tufts in three bands of species over them and
// the species' instance buffers. Nothing here needs GL; the bench scene turns the results into nodes.
//
// Every rock triangle lists its corners clockwise as seen from outside (`Winding::Clockwise`). The
// meshes carry positions, normals and UVs; no bench shader reads tangents, so none are made.

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/render/mesh.hpp"

namespace verdantia::game::bench {

inline constexpr int TYPE_SHADE = 100;     // pincushion
inline constexpr int TYPE_SUN = 150;       // sheet moss
inline constexpr int TYPE_SPHAGNUM = 200;  // sphagnum

enum class Rock : uint8_t { Slab = 0, Boulder = 1, Crevice = 2 };
inline constexpr int ROCK_COUNT = 3;

/// Where each rock's local origin stands on the stand's floor (y = 0).
inline constexpr std::array<glm::dvec3, ROCK_COUNT> ROCK_CENTERS{glm::dvec3(-3.8, 0.0, 0.0), glm::dvec3(0.0),
                                                                 glm::dvec3(3.8, 0.0, 0.0)};

// The boulder: radii 1.65 across and 1.45 up, its centre raised to 0.85 of the upright radius.
inline constexpr double BOULDER_RADIUS_XZ = 1.65;
inline constexpr double BOULDER_RADIUS_Y = 1.45;
inline constexpr double BOULDER_CENTER_Y = 0.85 * 1.45;

/// The rock meshes, in the rock's local space (not indexed: three corners a triangle, each with its
/// own normal and UV).
[[nodiscard]] engine::MeshData build_flat_slab();
[[nodiscard]] engine::MeshData build_rounded_boulder();
[[nodiscard]] engine::MeshData build_crevice_ledge();
[[nodiscard]] engine::MeshData build_rock(Rock rock);

/// Height of the crevice ledge's top at x (its bands across x), without the normal.
[[nodiscard]] double crevice_height(double x, double z);

/// One tuft of the scatter. `position` is in the stand's space.
struct MossSample {
    glm::dvec3 position{0.0};
    glm::dvec3 normal{0.0, 1.0, 0.0};
    int species = TYPE_SHADE;
    double angle = 0.0;  // radians about the normal
    double scale = 1.0;
    Rock rock = Rock::Slab;
};

/// The scatter over the three rocks in the order slab, boulder, crevice, in double precision, exactly
/// as the bench's design lays it out: the analytic surface heights and normals of each rock at the
/// jittered grid point. Deterministic: no outside randomness.
[[nodiscard]] std::vector<MossSample> scatter_moss_samples();

/// Seats every sample on its own rock's mesh: its height becomes that of the mesh's top surface at
/// the sample's (x, z) (the analytic heights leave out the slab's finer ripple, the boulder's wobble and
/// the crevice mesh's flat cells). Samples whose (x, z) the mesh does not cover keep their height.
/// `meshes` are indexed by `Rock`, in rock-local space.
void seat_samples_on_meshes(std::vector<MossSample>& samples, const std::array<engine::MeshData, ROCK_COUNT>& meshes);

/// Highest point of `mesh`'s triangles straight above or below (x, z), if any covers it.
[[nodiscard]] bool mesh_height_at(const engine::MeshData& mesh, double x, double z, double& height);

/// How far a tuft's origin sinks into the stone along its up axis.
inline constexpr double TUFT_SINK = 0.04;

/// Scale factors (x, y, z) of a tuft of scale f, and its colour (linear albedo, RGBA), per species.
[[nodiscard]] glm::dvec3 species_scale(int species, double f);
[[nodiscard]] glm::vec4 species_color(int species);

/// The samples of one species as instances in the 16-float layout of `engine::InstancedMesh`: the
/// basis columns right, up and forward (turned about up by the sample's angle) times the species'
/// scales, the origin sunk by TUFT_SINK against up, then the colour.
[[nodiscard]] std::vector<float> build_species_buffer(const std::vector<MossSample>& samples, int species);

/// The samples split by species: [0] pincushion (every code but 150 and 200), [1] sheet, [2] sphagnum.
[[nodiscard]] std::array<std::vector<MossSample>, 3> split_by_species(const std::vector<MossSample>& samples);

}  // namespace verdantia::game::bench
