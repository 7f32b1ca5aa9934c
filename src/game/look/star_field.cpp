/*
 * Generates a seeded dome of star diamonds once, at construction, and afterwards changes only the
 * material's albedo and the node's transform. The requested opacity and the twinkle phase meet in
 * one helper, which writes their product to the material. Opacity also decides visibility, and the
 * frame and view updates return early while the node is hidden. On the frame the field appears,
 * the opacity must therefore be set before the view is followed, or the dome is drawn with its old
 * transform.
 */
#include "game/look/star_field.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <numbers>

#include "engine/core/log.hpp"
#include "engine/render/scene.hpp"
#include "sim/core/random_stream.hpp"

namespace verdantia::game {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

engine::MeshData build_stars(glm::vec3 center, float radius, int count) {
    engine::MeshData m;
    // Each star is two unindexed triangles, six vertices in all, so 180 stars take 1080.
    m.positions.reserve(static_cast<size_t>(count) * 6);
    m.colors.reserve(static_cast<size_t>(count) * 6);
    m.uvs.reserve(static_cast<size_t>(count) * 6);
    m.normals.reserve(static_cast<size_t>(count) * 6);
    sim::RandomStream random(StarField::SEED);
    for (int i = 0; i < count; ++i) {
        // The order of the draws is part of the field: changing it changes every star.
        const float phi = random.range(0.0f, 2.0f * PI);
        // Elevation as a share of a quarter turn: from about 11 to 76.5 degrees, which leaves the
        // horizon and the pole empty.
        const float theta = random.range(0.12f, 0.85f) * PI * 0.5f;
        const float r = radius * random.range(0.92f, 1.08f);
        float s = random.range(0.18f, 0.38f);
        // About one star in ten is larger, up to 0.38 * 1.45 = 0.55 in half height.
        if (random.unit() < 0.1f) s *= 1.45f;
        const glm::vec3 tint = StarField::TINTS[random.next_u32() % StarField::TINTS.size()];
        const float luminance = random.range(0.4f, 0.9f);
        const glm::vec4 color(tint, luminance);

        const glm::vec3 p = center + glm::vec3(r * std::cos(theta) * std::cos(phi), r * std::sin(theta),
                                               r * std::cos(theta) * std::sin(phi));
        const glm::vec3 n = glm::normalize(center - p);
        glm::vec3 a = glm::cross(n, glm::vec3(0.0f, 1.0f, 0.0f));
        // The squared length is cos² of the elevation, about 0.054 at 76.5 degrees. Near the pole
        // it shrinks toward zero and would give no usable direction, so another reference axis
        // takes over.
        if (glm::dot(a, a) < 0.01f) a = glm::cross(n, glm::vec3(0.0f, 0.0f, -1.0f));
        a = glm::normalize(a);
        const glm::vec3 b = glm::normalize(glm::cross(a, n));
        const glm::vec3 top = p + s * b, bottom = p - s * b, right = p + 0.65f * s * a, left = p - 0.65f * s * a;
        // UVs span the diamond from its centre (-1..1 across, -1..1 up), so the shader can soften it.
        const glm::vec3 corners[6] = {top, right, bottom, top, bottom, left};
        const glm::vec2 uvs[6] = {{0, 1}, {1, 0}, {0, -1}, {0, 1}, {0, -1}, {-1, 0}};
        for (int k = 0; k < 6; ++k) {
            m.positions.push_back(corners[k]);
            m.colors.push_back(color);
            m.uvs.push_back(uvs[k]);
            m.normals.push_back(n);  // facing the centre
        }
    }
    return m;
}

}  // namespace

// The count is clamped before the mesh is built, because a negative one cast to size_t would ask
// for an enormous reserve.
StarField::StarField(glm::vec3 center, float radius, int count) : center_(center), count_(std::max(count, 0)) {
    material_ = std::make_shared<engine::Material>(SHADER);
    material_->set_parameter("dome_center", center);
    material_->set_parameter("min_star_pixels", MIN_STAR_PIXELS);
    material_->blend = engine::BlendMode::Additive;
    material_->cull = engine::CullMode::Disabled;
    material_->depth_write = false;

    auto mesh = std::make_shared<engine::Mesh>();
    // A refused mesh is only logged; the node is still made, so the other methods can use it
    // without a null check.
    if (!mesh->set_data(build_stars(center, radius, count_)))
        engine::log_error("[Atmosphere] the star mesh was refused");

    node_ = std::make_shared<engine::MeshInstance>();
    node_->name = NODE_NAME;
    node_->mesh = std::move(mesh);
    node_->material_override = material_;
    node_->cast_shadow = false;
    node_->visible = false;
    _apply_alpha();
}

float StarField::material_alpha() const {
    return material_->get_vec4("albedo", glm::vec4(1.0f)).a;
}

void StarField::_apply_alpha() {
    // The factor swings between 0.84 and 1, so twinkling only dims: a base of 0.5 moves between
    // 0.42 and 0.5.
    const float twinkle = 0.92f + 0.08f * std::sin(_twinkle_timer);
    material_->set_parameter("albedo", glm::vec4(1.0f, 1.0f, 1.0f, _base_alpha * twinkle));
}

void StarField::set_star_alpha(float alpha) {
    _base_alpha = std::clamp(alpha, 0.0f, 1.0f);
    node_->visible = _base_alpha > VISIBLE_ALPHA;
    // Applied even when the field has just been hidden, so the material never keeps an outdated
    // opacity.
    _apply_alpha();
}

void StarField::frame_update(double delta) {
    if (!node_->visible || _base_alpha <= VISIBLE_ALPHA) return;
    // The phase stands still while hidden and resumes where it stopped; one full twinkle takes 2π
    // / 2.2, about 2.9 seconds.
    _twinkle_timer += static_cast<float>(delta) * TWINKLE_RATE;
    _apply_alpha();
}

void StarField::follow_view(const glm::mat4& view) {
    if (!node_->visible) return;
    const glm::mat4 to_world = glm::inverse(view);
    const glm::vec3 eye(to_world[3]);
    // The inverse view's columns are the camera's axes in world space, and the camera looks along
    // its negative z.
    const glm::vec3 forward = -glm::normalize(glm::vec3(to_world[2]));
    const glm::vec3 up = glm::normalize(glm::vec3(to_world[1]));
    const glm::vec3 pole = glm::normalize(std::cos(POLE_ABOVE_VIEW) * forward + std::sin(POLE_ABOVE_VIEW) * up);
    // The shortest turn from straight up to the pole: about the view's sideways axis.
    const glm::vec3 world_up(0.0f, 1.0f, 0.0f);
    const glm::vec3 axis = glm::cross(world_up, pole);
    // For unit vectors the cross product's length is the sine and the dot product the cosine. A
    // level view puts the pole 0.17 above the horizon, giving a turn of π/2 - 0.17, about 1.40
    // radians.
    const float angle = std::atan2(glm::length(axis), glm::dot(world_up, pole));
    glm::mat4 turn(1.0f);
    // With the pole parallel to world up the axis has no length and can't be normalized, so the
    // turn stays the identity.
    if (glm::length(axis) > 1e-6f) turn = glm::rotate(glm::mat4(1.0f), angle, glm::normalize(axis));
    // Read from right to left: the vertices already include the centre, so it is moved to the
    // origin first, making the turn pivot there, and then carried to the eye.
    node_->transform = glm::translate(glm::mat4(1.0f), eye) * turn * glm::translate(glm::mat4(1.0f), -center_);
}

void StarField::add_to_scene(engine::Scene& scene) const {
    scene.add(node_);
}

}  // namespace verdantia::game
