/*
 * Supplies the renderer tests with meshes built in memory, pixel measurements and a fixture that
 * owns a window and a renderer. A test typically uploads a mesh, draws through the fixture, finds
 * where a world point lands in the frame and averages the pixels round it. The boulder reshapes
 * the unit sphere, and the luma helper weighs the RGB mean. The fixture's renderer is created
 * after its window and destroyed before it.
 */
#include "render_test_support.hpp"

#include <cmath>
#include <cstdlib>
#include <glm/geometric.hpp>

namespace verdantia::engine::test {

MeshData make_sphere(float radius, int segments, int rings, glm::vec4 color) {
    MeshData d;
    // Both loops include their end value, so the last column repeats the first one's positions: 48
    // segments and 32 rings give 49 * 33 = 1617 vertices. Neither count may be zero, as both are
    // divisors.
    for (int r = 0; r <= rings; ++r) {
        const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float phi = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments);
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            d.positions.push_back(n * radius);
            d.normals.push_back(n);
            d.colors.push_back(color);
        }
    }
    const auto at = [segments](int r, int s) { return static_cast<uint32_t>(r * (segments + 1) + s); };
    auto triangle = [&d](uint32_t a, uint32_t b, uint32_t c) {
        const glm::vec3 pa = d.positions[a], pb = d.positions[b], pc = d.positions[c];
        const glm::vec3 face = glm::cross(pb - pa, pc - pa);
        if (glm::length(face) < 1e-9f) return;  // the poles' collapsed triangles
        // The corner sum points from the origin toward the triangle, so a negative dot product
        // means the face looks inward. This works because the sphere is centred on the origin.
        if (glm::dot(face, pa + pb + pc) < 0.0f) std::swap(b, c);
        d.indices.insert(d.indices.end(), {a, b, c});
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            triangle(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            triangle(at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    }
    return d;
}

MeshData make_boulder(float radius, int segments, int rings) {
    MeshData d = make_sphere(1.0f, segments, rings);
    for (size_t i = 0; i < d.positions.size(); ++i) {
        const glm::vec3 n = d.positions[i];
        // The amplitudes add up to 0.23, so the factor below stays between 0.77 and 1.23 and no
        // vertex crosses the centre.
        const float lumps = 0.12f * std::sin(3.1f * n.x + 1.3f) * std::sin(2.7f * n.y + 0.4f) +
                            0.07f * std::sin(5.3f * n.z + 2.1f * n.x) + 0.04f * std::sin(9.1f * n.y + 3.3f * n.z);
        glm::vec3 p = n * radius * (1.0f + lumps);
        p.y *= 0.8f;
        // With radius 5 the foot begins at y = -2.75, and a vertex at -4 moves up to -3.
        if (p.y < -0.55f * radius) p.y = -0.55f * radius + (p.y + 0.55f * radius) * 0.2f;  // a flattened foot
        d.positions[i] = p;
        // Sand starts at 0.25 radius below the centre and is full from about 0.58 radius.
        const float sand = glm::clamp((-p.y / radius - 0.25f) * 3.0f, 0.0f, 1.0f);
        // Distance, in radii, from a tilted plane; (0.6, 0.8) has unit length. Cracks fade out at
        // 1/6 radius from it.
        const float band = std::abs(p.y / radius * 0.8f + p.x / radius * 0.6f - 0.1f);
        const float crack = glm::clamp(1.0f - band * 6.0f, 0.0f, 1.0f);
        d.colors[i] = glm::vec4(sand, crack, 0.0f, 1.0f);
    }
    // Area-weighted face normals, accumulated per vertex (seam vertices are averaged apart, which
    // leaves a faint seam; fine for a test rock).
    std::vector<glm::vec3> normals(d.positions.size(), glm::vec3(0.0f));
    for (size_t t = 0; t + 2 < d.indices.size(); t += 3) {
        const uint32_t a = d.indices[t], b = d.indices[t + 1], c = d.indices[t + 2];
        const glm::vec3 face = glm::cross(d.positions[b] - d.positions[a], d.positions[c] - d.positions[a]);
        normals[a] += face;
        normals[b] += face;
        normals[c] += face;
    }
    for (size_t i = 0; i < normals.size(); ++i) {
        // The top pole's last copy belongs to no kept triangle, so its sum is zero and normalising
        // it would give NaN.
        d.normals[i] = glm::length(normals[i]) > 0.0f ? glm::normalize(normals[i]) : glm::vec3(0, 1, 0);
    }
    return d;
}

MeshData make_plane(float size, glm::vec4 color) {
    const float h = size * 0.5f;
    MeshData d;
    d.positions = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    d.normals.assign(4, glm::vec3(0, 1, 0));
    d.colors.assign(4, color);
    d.indices = {0, 2, 1, 0, 3, 2};  // counter-clockwise seen from above
    return d;
}

MeshData make_cube(float size, glm::vec4 color) {
    MeshData d;
    const float h = size * 0.5f;
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        for (float sign : {1.0f, -1.0f}) {
            const glm::vec3 n = axes[a] * sign;
            const glm::vec3 u = axes[(a + 1) % 3];
            // Makes u x v equal n for either sign, so one index order faces outward on all six
            // sides.
            const glm::vec3 v = glm::cross(n, u);
            // Taken before the four corners are pushed; faces share no vertices because their
            // normals differ.
            const auto base = static_cast<uint32_t>(d.positions.size());
            for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
                d.positions.push_back((n + u * c.x + v * c.y) * h);
                d.normals.push_back(n);
                d.colors.push_back(color);
            }
            d.indices.insert(d.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    return d;
}

glm::vec2 project_to_pixel(const Camera& camera, glm::vec3 p, int width, int height) {
    const glm::vec4 clip = camera.projection * camera.view * glm::vec4(p, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // NDC y points up while rows count down, hence the flip: NDC (-1, 1) becomes pixel (0, 0).
    return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(width), (0.5f - ndc.y * 0.5f) * static_cast<float>(height)};
}

glm::vec3 mean_rgb(const Image& image, int x, int y, int r) {
    glm::vec3 sum(0.0f);
    int n = 0;
    for (int j = y - r; j <= y + r; ++j) {
        for (int i = x - r; i <= x + r; ++i) {
            if (i < 0 || j < 0 || i >= image.width || j >= image.height) continue;
            const uint8_t* px = image.pixel(i, j);
            sum += glm::vec3(px[0], px[1], px[2]);
            ++n;
        }
    }
    // A square wholly outside the image yields black instead of a division by zero.
    return n ? sum / static_cast<float>(n) : glm::vec3(0.0f);
}

float mean_luma(const Image& image, int x, int y, int r) {
    const glm::vec3 c = mean_rgb(image, x, y, r);
    // The weights sum to 1, so the result keeps the 0 to 255 range.
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

void save_if_requested(const Image& image, const std::string& name) {
    const char* env = std::getenv("VERDANTIA_SAVE_TEST_IMAGES");
    if (!env || !*env) return;
    const std::filesystem::path dir = std::string(env) == "1" ? "/tmp/verdantia_test_images" : env;
    EXPECT_TRUE(save_png(dir / (name + ".png"), image));
}

void RenderFixture::SetUp() {
    // The final 0 keeps a value already in the environment. This has to run before the window is
    // created, when SDL picks its driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlWindowSettings ws;
    ws.width = 64;
    ws.height = 64;
    ws.headless = true;
    window = GlWindow::create(ws);
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, where
    // resetting an empty pointer does nothing.
    ASSERT_NE(window, nullptr) << "no GL 3.3 context from SDL's video driver";
    RendererSettings rs;
    rs.msaa_samples = 0;
    rs.shadow_map_size = 1024;
    renderer = Renderer::create(rs);
    ASSERT_NE(renderer, nullptr);
}

void RenderFixture::TearDown() {
    renderer.reset();  // GL objects go while the context is still current
    window.reset();
}

Image RenderFixture::render(const Scene& scene, int width, int height) {
    // Expectations rather than assertions, since GoogleTest's fatal assertions need a function
    // returning void.
    EXPECT_TRUE(renderer->render(scene, scene.camera, RenderTarget::offscreen({width, height})));
    Image image = renderer->read_frame();
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    return image;
}

}  // namespace verdantia::engine::test
