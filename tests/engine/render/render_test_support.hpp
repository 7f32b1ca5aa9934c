#pragma once
// Shared pieces of the renderer tests: a headless GL window and renderer, small meshes built here
// (independently of any game code), pixel helpers and optional picture dumps.
//
// Set VERDANTIA_SAVE_TEST_IMAGES to a folder (or to 1 for /tmp/verdantia_test_images) to have the
// tests write the frames they check as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>

#include "engine/image/image.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/renderer.hpp"

namespace verdantia::engine::test {

/// A UV sphere with outward normals and counter-clockwise outer faces; vertex colours all
/// `color`.
MeshData make_sphere(float radius, int segments, int rings, glm::vec4 color = glm::vec4(1.0f));
/// A lumpy boulder: a sphere of `radius` pushed in and out by a few smooth waves, normals from its
/// faces, sand (vertex red) toward its foot and cracks (vertex green) in a slanted band.
MeshData make_boulder(float radius, int segments, int rings);
/// A square in the xz plane at y = 0, facing +y, `size` wide, indexed.
MeshData make_plane(float size, glm::vec4 color = glm::vec4(1.0f));
/// An axis-aligned cube of side `size` centred on the origin, 24 vertices, indexed.
MeshData make_cube(float size, glm::vec4 color = glm::vec4(1.0f));

/// Pixel position of world point `p` in a width x height frame of `camera` (row 0 at the top).
glm::vec2 project_to_pixel(const Camera& camera, glm::vec3 p, int width, int height);

/// Mean RGB (0 to 255) over a square of (2 r + 1)^2 pixels round (x, y), clipped to the image.
glm::vec3 mean_rgb(const Image& image, int x, int y, int r = 1);
float mean_luma(const Image& image, int x, int y, int r = 1);

/// Writes the image as <folder>/<name>.png when VERDANTIA_SAVE_TEST_IMAGES is set.
void save_if_requested(const Image& image, const std::string& name);

/// A hidden window with a current GL context and a renderer (no multisampling, small shadow map,
/// so frames are cheap and exact). Forces SDL's offscreen driver unless another one is set.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /// Renders `scene` at width x height and reads the frame back; fails the test on an empty image.
    Image render(const Scene& scene, int width, int height);

    std::unique_ptr<GlWindow> window;
    std::unique_ptr<Renderer> renderer;
};

}  // namespace verdantia::engine::test
