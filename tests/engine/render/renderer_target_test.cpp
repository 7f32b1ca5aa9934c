// What `render(scene, camera, target)` promises beyond the pictures of the other tests: the camera
// given is the one drawn, the default framebuffer gets the same picture as the offscreen frame,
// nodes under a placement are drawn as if the placement were folded into their transforms (shadows,
// instances and lines included), and a steady frame takes nothing from the heap. And what
// `render_stereo` promises: each eye is the flat frame of its camera, drawn with one upload and one
// shadow pass, the left one readable as the offscreen frame, linear targets holding the same picture.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "allocation_counter.hpp"
#include "engine/render/gl_object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/texture.hpp"
#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

constexpr int SIZE = 64;  // the fixture window's size, so the default framebuffer fits

// A small diorama using every kind of draw: a rock-shaded sphere with a texture, instanced cubes, a
// blended pane, lines with and without depth test, a shadow-casting sun over a ground plane, a sky.
// With `placement`, the sphere, cubes, pane and lines hang under it and their transforms are local;
// without, the same transform `group` is folded into each of them. The ground stays outside.
struct Diorama {
    Scene scene;
    std::shared_ptr<Placement> placement;

    Diorama(const glm::mat4& group, bool use_placement) {
        if (use_placement) placement = std::make_shared<Placement>(Placement{group});
        const glm::mat4 fold = use_placement ? glm::mat4(1.0f) : group;

        auto sphere_mesh = std::make_shared<Mesh>();
        EXPECT_TRUE(sphere_mesh->set_data(make_sphere(0.8f, 24, 16, glm::vec4(0, 0, 0, 1))));
        auto rock = std::make_shared<Material>("rock");
        rock->set_parameter("water_tex_curr", Texture::from_image(Image(4, 4)));
        auto sphere = scene.add(std::make_shared<MeshInstance>());
        sphere->mesh = sphere_mesh;
        sphere->material_override = rock;
        sphere->transform = fold * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        sphere->placement = placement;

        auto cube = std::make_shared<Mesh>();
        EXPECT_TRUE(cube->set_data(make_cube(0.4f, glm::vec4(0.9f, 0.6f, 0.2f, 1.0f))));
        auto cubes = scene.add(std::make_shared<InstancedMesh>());
        cubes->mesh = cube;
        cubes->transform = fold * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.2f, 0.0f));
        cubes->placement = placement;
        EXPECT_TRUE(cubes->set_instances(std::vector<float>(3 * InstancedMesh::FLOATS_PER_INSTANCE, 0.0f)));
        for (int i = 0; i < 3; ++i) {
            cubes->set_instance(i, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1.2f + 1.2f * i, 0.0f, 1.1f}, glm::vec4(1.0f));
        }

        auto pane_mesh = std::make_shared<Mesh>();
        EXPECT_TRUE(pane_mesh->set_data(make_plane(1.0f, glm::vec4(0.3f, 0.5f, 1.0f, 1.0f))));
        auto glass = std::make_shared<Material>("basic");
        glass->blend = BlendMode::Alpha;
        glass->cull = CullMode::Disabled;
        glass->set_parameter("albedo", glm::vec4(1.0f, 1.0f, 1.0f, 0.5f));
        auto pane = scene.add(std::make_shared<MeshInstance>());
        pane->mesh = pane_mesh;
        pane->material_override = glass;
        pane->transform = fold * glm::translate(glm::mat4(1.0f), glm::vec3(0.9f, 1.2f, 0.6f)) *
                          glm::rotate(glm::mat4(1.0f), 1.2f, glm::vec3(1, 0, 0));
        pane->placement = placement;

        for (bool depth : {true, false}) {
            auto lines = scene.add(std::make_shared<LineMesh>());
            lines->add_line({-1.5f, 0.1f, -0.5f}, {1.5f, 2.0f, -0.5f}, glm::vec4(1, 0, 0, 1));
            lines->add_line({-1.5f, 2.0f, 0.8f}, {1.5f, 0.3f, 0.8f}, glm::vec4(0, 1, 0, 1));
            lines->depth_test = depth;
            lines->transform = fold * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, depth ? 0.0f : 0.3f, 0.0f));
            lines->placement = placement;
        }

        auto plane = std::make_shared<Mesh>();
        EXPECT_TRUE(plane->set_data(make_plane(30.0f)));
        auto ground = scene.add(std::make_shared<MeshInstance>());
        ground->mesh = plane;
        ground->material_override = std::make_shared<Material>("ground");

        auto sun = scene.add(std::make_shared<DirectionalLight>());
        sun->set_rotation_euler(-0.8f, -1.2f);
        sun->energy = 1.0f;
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 12.0f;

        scene.environment = std::make_shared<Environment>();
        scene.camera.set_perspective(45.0f, 1.0f, 0.1f, 100.0f);
        scene.camera.look_at(glm::vec3(0.5f, 3.0f, 6.0f), glm::vec3(0.0f, 0.8f, 0.0f));
    }
};

// A moved, turned and shrunk group: far enough that nothing of it stays where it was.
glm::mat4 moved_group() {
    return glm::translate(glm::mat4(1.0f), glm::vec3(1.1f, 0.0f, -0.7f)) *
           glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.8f));
}

size_t differing_pixels(const Image& a, const Image& b) {
    size_t n = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = a.pixel(x, y);
            const uint8_t* q = b.pixel(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++n;
        }
    }
    return n;
}

// The default framebuffer's back buffer as an image, row 0 at the top.
Image read_default_framebuffer(int width, int height) {
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        std::copy_n(raw.data() + static_cast<size_t>(height - 1 - y) * width * 4, static_cast<size_t>(width) * 4,
                    image.rgba.data() + static_cast<size_t>(y) * width * 4);
    }
    return image;
}

class RendererTargetTest : public RenderFixture {
protected:
    // A small interface image: an opaque white square at the top left.
    void set_overlay() {
        std::vector<uint8_t> bgra(static_cast<size_t>(SIZE) * SIZE * 4, 0);
        for (int y = 2; y < 12; ++y) {
            for (int x = 2; x < 12; ++x) std::fill_n(bgra.data() + (static_cast<size_t>(y) * SIZE + x) * 4, 4, 255);
        }
        ASSERT_TRUE(renderer->set_overlay(bgra.data(), SIZE, SIZE, SIZE * 4, {0, 0, SIZE, SIZE}));
    }
};

TEST_F(RendererTargetTest, TheCameraGivenIsTheOneDrawnNotTheScenesOwn) {
    Diorama d(glm::mat4(1.0f), false);
    const Camera seen = d.scene.camera;
    const Image expected = render(d.scene, SIZE, SIZE);

    d.scene.camera.look_at(glm::vec3(0.0f, 3.0f, -6.0f), glm::vec3(0.0f, 0.8f, 0.0f));  // from behind
    ASSERT_TRUE(renderer->render(d.scene, seen, RenderTarget::offscreen({SIZE, SIZE})));
    EXPECT_EQ(differing_pixels(renderer->read_frame(), expected), 0u);

    const Image behind = render(d.scene, SIZE, SIZE);
    EXPECT_GT(differing_pixels(behind, expected), static_cast<size_t>(SIZE * SIZE / 10)) << "the view matters";
}

TEST_F(RendererTargetTest, TheDefaultFramebufferGetsTheSamePictureAndTheOffscreenFrameIsKept) {
    Diorama d(glm::mat4(1.0f), false);
    set_overlay();
    const Image offscreen = render(d.scene, SIZE, SIZE);
    save_if_requested(offscreen, "target_diorama");
    EXPECT_EQ(offscreen.pixel(5, 5)[0], 255) << "the overlay is on the frame";

    ASSERT_TRUE(renderer->render(d.scene, d.scene.camera, RenderTarget::default_framebuffer({SIZE, SIZE})));
    EXPECT_EQ(differing_pixels(read_default_framebuffer(SIZE, SIZE), offscreen), 0u);

    Camera other = d.scene.camera;
    other.look_at(glm::vec3(0.0f, 6.0f, 1.0f), glm::vec3(0.0f));
    ASSERT_TRUE(renderer->render(d.scene, other, RenderTarget::default_framebuffer({SIZE, SIZE})));
    EXPECT_GT(differing_pixels(read_default_framebuffer(SIZE, SIZE), offscreen), 0u);
    EXPECT_EQ(differing_pixels(renderer->read_frame(), offscreen), 0u) << "drawing to the window keeps the frame";
    EXPECT_EQ(renderer->frame_size(), glm::ivec2(SIZE, SIZE));
}

TEST_F(RendererTargetTest, NodesUnderAPlacementDrawAsWithThePlacementFoldedIn) {
    // Against an independent path: the same transforms written into each node. Shadows on the
    // ground outside the group, instances, the blended pane and both kinds of line all show.
    Diorama folded(moved_group(), false);
    Diorama placed(moved_group(), true);
    const Image expected = render(folded.scene, SIZE, SIZE);
    const Image frame = render(placed.scene, SIZE, SIZE);
    save_if_requested(frame, "placement_moved");
    EXPECT_EQ(differing_pixels(frame, expected), 0u);

    // One write moves the whole group back, with nothing uploaded again.
    const RenderStats before = renderer->stats();
    placed.placement->transform = glm::mat4(1.0f);
    const Image home = render(placed.scene, SIZE, SIZE);
    EXPECT_EQ(renderer->stats().mesh_uploads + renderer->stats().instance_uploads + renderer->stats().line_uploads,
              before.mesh_uploads + before.instance_uploads + before.line_uploads);
    EXPECT_EQ(differing_pixels(home, render(Diorama(glm::mat4(1.0f), false).scene, SIZE, SIZE)), 0u);
    EXPECT_GT(differing_pixels(home, expected), static_cast<size_t>(SIZE * SIZE / 20));
}

TEST_F(RendererTargetTest, AShrunkenRockSeenFromAsNearLooksTheSame) {
    // The headset's tabletop model: the group at 0.0264 of its size, the camera as much nearer. The rock's
    // relief (in rock units) must not grow against its screen-space slope (in world units).
    constexpr float SHRINK = 0.0264f;
    Diorama full(glm::mat4(1.0f), true);
    Diorama small(glm::scale(glm::mat4(1.0f), glm::vec3(SHRINK)), true);
    full.scene.camera.look_at(glm::vec3(0.0f, 1.4f, 2.6f), glm::vec3(0.0f, 1.0f, 0.0f));
    small.scene.camera = full.scene.camera;
    small.scene.camera.set_perspective(45.0f, 1.0f, 0.1f * SHRINK, 100.0f * SHRINK);
    small.scene.camera.look_at(glm::vec3(0.0f, 1.4f, 2.6f) * SHRINK, glm::vec3(0.0f, 1.0f, 0.0f) * SHRINK);
    const Image a = render(full.scene, SIZE, SIZE);
    const Image b = render(small.scene, SIZE, SIZE);
    save_if_requested(a, "rock_full_size");
    save_if_requested(b, "rock_shrunk");
    // The sphere's middle, where the camera looks: no ground, no pane.
    double difference = 0;
    int n = 0;
    for (int y = SIZE / 2 - 8; y < SIZE / 2 + 8; ++y) {
        for (int x = SIZE / 2 - 8; x < SIZE / 2 + 8; ++x, ++n) {
            for (int c = 0; c < 3; ++c) difference += std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]);
        }
    }
    EXPECT_LT(difference / (3.0 * n), 4.0);
}

TEST_F(RendererTargetTest, ASteadyFrameAllocatesNothing) {
    Diorama d(moved_group(), true);
    set_overlay();
    // Frames into both targets: the driver builds its program variants for each target's format
    // while warming up (llvmpipe compiles them with LLVM, whose C++ allocations this would count).
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            d.placement->transform = glm::rotate(d.placement->transform, 0.1f, glm::vec3(0, 1, 0));  // moving is free
            EXPECT_TRUE(renderer->render(d.scene, d.scene.camera, RenderTarget::offscreen({SIZE, SIZE})));
            EXPECT_TRUE(renderer->render(d.scene, d.scene.camera, RenderTarget::default_framebuffer({SIZE, SIZE})));
        }
    };
    frames(3);
    const uint64_t drawn = renderer->stats().draw_calls;
    uint64_t allocations = 0;
    {
        AllocationCounter counter;
        frames(3);
        allocations = counter.count();
    }
    EXPECT_EQ(renderer->stats().draw_calls - drawn, 6u * 6u) << "the frames drew";
    EXPECT_EQ(allocations, 0u);

    // The counter sees this thread's allocations.
    AllocationCounter counter;
    std::vector<int>* volatile probe = new std::vector<int>(100);  // volatile: the pair is not optimised away
    delete probe;
    EXPECT_EQ(counter.count(), 2u);
}

// A texture of `format`, SIZE x SIZE, as a headset's swapchain image would be.
GlTexture make_eye_texture(GLenum format) {
    GlTexture t = GlTexture::create();
    glBindTexture(GL_TEXTURE_2D, t.id());
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), SIZE, SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// A texture's bytes as they are stored, row 0 at the top.
Image read_texture(GLuint texture) {
    GlFramebuffer fbo = GlFramebuffer::create();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> raw(static_cast<size_t>(SIZE) * SIZE * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Image image(SIZE, SIZE);
    for (int y = 0; y < SIZE; ++y) {
        std::copy_n(raw.data() + static_cast<size_t>(SIZE - 1 - y) * SIZE * 4, static_cast<size_t>(SIZE) * 4,
                    image.rgba.data() + static_cast<size_t>(y) * SIZE * 4);
    }
    return image;
}

uint8_t srgb_encoded(uint8_t linear) {
    const float l = static_cast<float>(linear) / 255.0f;
    const float e = l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::lround(std::clamp(e, 0.0f, 1.0f) * 255.0f));
}

// Both eyes of a headset frame: the scene's camera as the head and the left eye, the right eye 6.4 cm
// to its right.
StereoView stereo_view(const Camera& head, GLuint left, GLuint right, bool linear) {
    StereoView v;
    v.head = head;
    v.eyes[0] = head;
    v.eyes[1] = head;
    v.eyes[1].view = glm::translate(glm::mat4(1.0f), glm::vec3(-0.064f, 0.0f, 0.0f)) * head.view;
    v.eyes[1].position = glm::vec3(glm::inverse(v.eyes[1].view)[3]);
    v.eye_size = {SIZE, SIZE};
    v.eye_textures[0] = left;
    v.eye_textures[1] = right;
    v.linear_targets = linear;
    return v;
}

TEST_F(RendererTargetTest, EachEyeIsTheFlatFrameOfItsCameraWithOneUploadAndOneShadowPass) {
    // A flat first frame of one diorama and a stereo first frame of another, alike: the same uploads and
    // shadow draws, though two colour passes.
    Diorama flat_scene(glm::mat4(1.0f), false);
    const RenderStats before_flat = renderer->stats();
    render(flat_scene.scene, SIZE, SIZE);
    const RenderStats& s = renderer->stats();
    const uint64_t flat_meshes = s.mesh_uploads - before_flat.mesh_uploads;
    const uint64_t flat_instances = s.instance_uploads - before_flat.instance_uploads;
    const uint64_t flat_shadow_draws = s.shadow_draw_calls - before_flat.shadow_draw_calls;
    const uint64_t flat_draws = s.draw_calls - before_flat.draw_calls;

    Diorama d(glm::mat4(1.0f), false);
    set_overlay();  // a headset's eyes have no interface overlay
    const GlTexture left = make_eye_texture(GL_SRGB8_ALPHA8), right = make_eye_texture(GL_SRGB8_ALPHA8);
    const RenderStats before = renderer->stats();
    ASSERT_TRUE(renderer->render_stereo(d.scene, stereo_view(d.scene.camera, left.id(), right.id(), false)));
    const RenderStats& after = renderer->stats();
    EXPECT_GT(flat_shadow_draws, 0u);
    EXPECT_EQ(after.mesh_uploads - before.mesh_uploads, flat_meshes);
    EXPECT_EQ(after.instance_uploads - before.instance_uploads, flat_instances);
    EXPECT_EQ(after.shadow_draw_calls - before.shadow_draw_calls, flat_shadow_draws);
    EXPECT_EQ(after.draw_calls - before.draw_calls, 2 * flat_draws);

    const Image left_eye = read_texture(left.id());
    const Image right_eye = read_texture(right.id());
    save_if_requested(left_eye, "stereo_left");
    save_if_requested(right_eye, "stereo_right");
    renderer->clear_overlay();
    EXPECT_EQ(differing_pixels(left_eye, render(d.scene, SIZE, SIZE)), 0u) << "the left eye is the flat frame";
    ASSERT_TRUE(renderer->render_stereo(d.scene, stereo_view(d.scene.camera, left.id(), right.id(), false)));
    EXPECT_EQ(differing_pixels(renderer->read_frame(), left_eye), 0u) << "the offscreen frame is the left eye";
    EXPECT_EQ(renderer->frame_size(), glm::ivec2(SIZE, SIZE));
    const size_t parallax = differing_pixels(left_eye, right_eye);
    EXPECT_GT(parallax, static_cast<size_t>(SIZE * SIZE / 50)) << "the eyes see from their own places";
    EXPECT_LT(parallax, static_cast<size_t>(SIZE * SIZE / 2)) << "but the same scene";
}

TEST_F(RendererTargetTest, LinearEyeTargetsHoldTheSamePictureAndBadTargetsAreRefused) {
    Diorama d(glm::mat4(1.0f), false);
    const GlTexture srgb[2] = {make_eye_texture(GL_SRGB8_ALPHA8), make_eye_texture(GL_SRGB8_ALPHA8)};
    const GlTexture linear[2] = {make_eye_texture(GL_RGBA8), make_eye_texture(GL_RGBA8)};
    ASSERT_TRUE(renderer->render_stereo(d.scene, stereo_view(d.scene.camera, srgb[0].id(), srgb[1].id(), false)));
    ASSERT_TRUE(renderer->render_stereo(d.scene, stereo_view(d.scene.camera, linear[0].id(), linear[1].id(), true)));
    for (int eye = 0; eye < 2; ++eye) {
        const Image expected = read_texture(srgb[eye].id());
        Image decoded = read_texture(linear[eye].id());
        double difference = 0, darker_than_linear = 0;
        for (size_t i = 0; i < decoded.rgba.size(); ++i) {
            if (i % 4 == 3) continue;
            if (decoded.rgba[i] < expected.rgba[i]) ++darker_than_linear;
            decoded.rgba[i] = srgb_encoded(decoded.rgba[i]);
            difference += std::abs(static_cast<int>(decoded.rgba[i]) - static_cast<int>(expected.rgba[i]));
        }
        EXPECT_LT(difference / (SIZE * SIZE * 3.0), 2.0) << "eye " << eye;
        EXPECT_GT(darker_than_linear, SIZE * SIZE) << "eye " << eye << ": linear values went in";
    }
    EXPECT_FALSE(renderer->render_stereo(d.scene, stereo_view(d.scene.camera, srgb[0].id(), 0, false)));
    StereoView empty = stereo_view(d.scene.camera, srgb[0].id(), srgb[1].id(), false);
    empty.eye_size = {0, SIZE};
    EXPECT_FALSE(renderer->render_stereo(d.scene, empty));
}

}  // namespace
}  // namespace verdantia::engine::test
