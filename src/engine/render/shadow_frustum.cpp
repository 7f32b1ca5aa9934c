/*
 * Fits orthographic light boxes around slices of the camera's view. fit_shadow_cascades picks the
 * split depths and calls fit_shadow_range once for each slice, while fit_shadow_frustum makes a
 * single call starting at depth 0. The functions keep no state between calls. A fit that fails
 * returns a default result, so callers must test valid or count before using the matrices.
 */
#include "engine/render/shadow_frustum.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace verdantia::engine {

ShadowFrustum fit_shadow_range(const Camera& camera, glm::vec3 light_direction, float near_depth, float far_depth,
                               int map_size, float caster_margin) {
    ShadowFrustum out;
    const float dir_len = glm::length(light_direction);
    // The negated comparisons also turn away NaN, and the length test keeps the division below
    // from dividing by zero.
    if (map_size < 1 || !(dir_len > 1e-6f) || !(far_depth > 0.0f) || !(far_depth > near_depth)) return out;
    const glm::vec3 dir = light_direction / dir_len;

    const glm::mat4 view_proj = camera.projection * camera.view;
    if (std::abs(glm::determinant(view_proj)) < 1e-20f) return out;
    const glm::mat4 inv = glm::inverse(view_proj);
    auto unproject = [&](float x, float y, float z) {
        const glm::vec4 p = inv * glm::vec4(x, y, z, 1.0f);
        return glm::vec3(p) / p.w;
    };
    // The camera looks down negative z in view space, so the sign is flipped to make depth grow
    // away from the eye.
    auto view_depth = [&](glm::vec3 p) { return -(camera.view * glm::vec4(p, 1.0f)).z; };

    glm::vec3 corners[8];
    int k = 0;
    const float xs[2] = {-1.0f, 1.0f};
    for (float y : xs) {
        for (float x : xs) {
            const glm::vec3 near_p = unproject(x, y, -1.0f);
            const glm::vec3 far_p = unproject(x, y, 1.0f);
            const float dn = view_depth(near_p);
            const float df = view_depth(far_p);
            if (!(df > dn)) return out;
            // The check above guarantees dn < df, which std::clamp needs. A near_depth of 0 rises
            // to the near plane; one beyond the far plane becomes df and fails the next test.
            const float d0 = std::clamp(near_depth, dn, df);
            const float d1 = std::min(far_depth, df);
            if (!(d1 > d0)) return out;
            // Depth changes linearly along a corner's edge, so a depth ratio is also a position
            // ratio: with dn 1, df 101 and d0 26, the point lies a quarter of the way along.
            corners[k++] = near_p + (far_p - near_p) * ((d0 - dn) / (df - dn));
            corners[k++] = near_p + (far_p - near_p) * ((d1 - dn) / (df - dn));
        }
    }
    glm::vec3 center(0.0f);
    for (const glm::vec3& c : corners) center += c;
    center /= 8.0f;
    float radius = 0.0f;
    for (const glm::vec3& c : corners) radius = std::max(radius, glm::length(c - center));
    // Quantised so that the box's size, and with it the texel size, stays put frame to frame.
    radius = std::ceil(radius * 16.0f) / 16.0f;
    if (!(radius > 0.0f) || !std::isfinite(radius)) return out;

    const float margin = std::max(caster_margin, 0.0f);
    // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
    // light uses z instead of y.
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    // With radius 10 and margin 40 the eye sits 50 units before the centre and depth is 60:
    // casters may fill the first 40 units, the sphere the last 20.
    const glm::mat4 light_view = glm::lookAt(center - dir * (radius + margin), center, up);
    const float depth = 2.0f * radius + margin;
    glm::mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.0f, depth);

    // Snap the world origin to a texel so the map slides in whole texels.
    const glm::vec4 origin = proj * light_view * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const float half_size = static_cast<float>(map_size) * 0.5f;
    // Clip space spans two units over map_size texels, hence the half size. At 1024 texels, an
    // origin at texel 100.3 rounds to 100, and the projection shifts by -0.3 / 512.
    const glm::vec2 texel_pos(origin.x * half_size, origin.y * half_size);
    const glm::vec2 offset = (glm::round(texel_pos) - texel_pos) / half_size;
    proj[3][0] += offset.x;
    proj[3][1] += offset.y;

    out.valid = true;
    out.view_projection = proj * light_view;
    out.texel_world_size = 2.0f * radius / static_cast<float>(map_size);
    out.depth_range = depth;
    out.distance = far_depth;
    return out;
}

ShadowFrustum fit_shadow_frustum(const Camera& camera, glm::vec3 light_direction, float max_distance, int map_size,
                                 float caster_margin) {
    return fit_shadow_range(camera, light_direction, 0.0f, max_distance, map_size, caster_margin);
}

ShadowCascades fit_shadow_cascades(const Camera& camera, glm::vec3 light_direction, float max_distance, int count,
                                   int map_size, float caster_margin) {
    ShadowCascades out;
    if (!(max_distance > 0.0f)) return out;
    const int n = std::clamp(count, 1, MAX_SHADOW_CASCADES);
    // The near plane's view depth: where the range may start at the earliest.
    const glm::mat4 view_proj = camera.projection * camera.view;
    if (std::abs(glm::determinant(view_proj)) < 1e-20f) return out;
    const glm::vec4 np = glm::inverse(camera.projection) * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f);
    // The floor keeps start above zero, which the division and power in the logarithmic split rely
    // on.
    const float near_plane = std::max(-np.z / np.w, 1e-4f);
    const float focus = std::max(camera.focus_distance, 0.0f);
    // A focus of 100 with max_distance 60 gives depths 40 to 160; a focus of 0 starts at the near
    // plane.
    const float start = std::max(focus - max_distance, near_plane);
    const float end = focus + max_distance;
    if (!(end > start) || !std::isfinite(end)) return out;
    // Between an even and a logarithmic split: the near cascades, where texels show most, are thinner.
    constexpr float LOG_WEIGHT = 0.6f;
    out.split[0] = start;
    for (int i = 1; i <= n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        const float even = start + (end - start) * f;
        const float log = start * std::pow(end / start, f);
        // With start 1, end 100 and two cascades, the middle split is 0.6 * 10 + 0.4 * 50.5 =
        // 26.2. The last split is set to end itself, free of rounding error.
        out.split[i] = i == n ? end : LOG_WEIGHT * log + (1.0f - LOG_WEIGHT) * even;
    }
    for (int i = 0; i < n; ++i) {
        out.cascade[i] =
            fit_shadow_range(camera, light_direction, out.split[i], out.split[i + 1], map_size, caster_margin);
        // All or nothing: one failed slice discards those already fitted.
        if (!out.cascade[i].valid) return ShadowCascades{};
    }
    out.count = n;
    out.from_near_plane = start <= near_plane;
    return out;
}

}  // namespace verdantia::engine
