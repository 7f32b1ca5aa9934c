// Screen points become world rays that land back on the same screen points, for perspective and
// orthographic cameras and square or oblong viewports.

#include "engine/render/camera.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

float distance_to_line(const Ray& ray, glm::vec3 p) {
    return glm::length(glm::cross(p - ray.origin, ray.direction));
}

Camera perspective_camera(glm::ivec2 viewport) {
    Camera camera;
    camera.set_perspective(50.0f, static_cast<float>(viewport.x) / static_cast<float>(viewport.y), 0.1f, 400.0f);
    camera.look_at({3.0f, 4.0f, 9.0f}, {0.0f, 1.0f, 0.0f});
    return camera;
}

TEST(ScreenRay, PixelsRoundTripThroughTheirRays) {
    for (const glm::ivec2 viewport : {glm::ivec2(64, 64), glm::ivec2(320, 180), glm::ivec2(90, 160)}) {
        SCOPED_TRACE(testing::Message() << viewport.x << " x " << viewport.y);
        const Camera camera = perspective_camera(viewport);
        const glm::vec2 size(viewport);
        // Corners of the viewport, the centres of its first and last pixels, and points between.
        const glm::vec2 pixels[] = {{0, 0},
                                    {size.x, 0},
                                    {0, size.y},
                                    size,
                                    {0.5f, 0.5f},
                                    size - 0.5f,
                                    {size.x * 0.3f, size.y * 0.8f},
                                    {size.x * 0.9f, 1.0f}};
        for (const glm::vec2 pixel : pixels) {
            SCOPED_TRACE(testing::Message() << pixel.x << ", " << pixel.y);
            const Ray ray = camera.screen_point_to_ray(pixel, viewport);
            EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
            for (const float distance : {0.0f, 5.0f, 60.0f}) {
                const glm::vec2 back = project_to_pixel(camera, ray.at(distance), viewport.x, viewport.y);
                EXPECT_NEAR(back.x, pixel.x, 2e-3f);
                EXPECT_NEAR(back.y, pixel.y, 2e-3f);
            }
        }
        // The view's centre looks straight ahead, from the near plane.
        const Ray centre = camera.screen_point_to_ray(size * 0.5f, viewport);
        const glm::vec3 forward = glm::normalize(glm::vec3(0.0f, 1.0f, 0.0f) - camera.position);
        EXPECT_GT(glm::dot(centre.direction, forward), 1.0f - 1e-6f);
        EXPECT_NEAR(glm::distance(centre.origin, camera.position), 0.1f, 1e-4f);
        // A world point in view lies on the ray through the pixel it is drawn at.
        for (const glm::vec3 p : {glm::vec3(0.0f), glm::vec3(-1.5f, 2.0f, 0.5f), glm::vec3(2.0f, 0.3f, -3.0f)}) {
            const glm::vec2 at = project_to_pixel(camera, p, viewport.x, viewport.y);
            EXPECT_LT(distance_to_line(camera.screen_point_to_ray(at, viewport), p), 1e-4f);
        }
    }
}

TEST(ScreenRay, OrthographicRaysAreParallelAndDegenerateViewportsLookAhead) {
    Camera camera;
    camera.projection = glm::ortho(-4.0f, 4.0f, -2.0f, 2.0f, 0.5f, 20.0f);
    camera.look_at({0.0f, 10.0f, 0.0f}, glm::vec3(0.0f), {0.0f, 0.0f, -1.0f});
    const glm::ivec2 viewport(80, 40);
    const Ray corner = camera.screen_point_to_ray({0.0f, 0.0f}, viewport);
    const Ray middle = camera.screen_point_to_ray({40.0f, 20.0f}, viewport);
    for (const Ray& r : {corner, middle}) EXPECT_LT(glm::distance(r.direction, glm::vec3(0, -1, 0)), 1e-6f);
    // The top-left corner of the view is world (-4, z = -2), on the near plane 0.5 below the eye.
    EXPECT_LT(glm::distance(corner.origin, glm::vec3(-4.0f, 9.5f, -2.0f)), 1e-4f);

    for (const glm::ivec2 empty : {glm::ivec2(0, 40), glm::ivec2(80, -1)}) {
        const Ray r = camera.screen_point_to_ray({13.0f, 7.0f}, empty);
        EXPECT_LT(glm::distance(r.origin, middle.origin), 1e-4f);
        EXPECT_LT(glm::distance(r.direction, middle.direction), 1e-6f);
    }
}

}  // namespace
}  // namespace verdantia::engine::test
