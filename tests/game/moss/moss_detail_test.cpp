#include "game/moss/moss_detail.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/render/instanced_mesh.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {
namespace {

constexpr size_t F = 16;

glm::vec3 origin_of(const std::vector<float>& b, size_t i) {
    return {b[i * F + 3], b[i * F + 7], b[i * F + 11]};
}
// `part` holds instance `i` of `all`, float for float.
bool holds(const std::vector<float>& part, const std::vector<float>& all, size_t i) {
    for (size_t k = 0; k + F <= part.size(); k += F)
        if (std::equal(part.begin() + k, part.begin() + k + F, all.begin() + i * F)) return true;
    return false;
}
float scale_of(const std::vector<float>& b, size_t i) {
    return glm::length(glm::vec3(b[i * F + 0], b[i * F + 4], b[i * F + 8]));
}

// Real tufts: node 0 at the camera's side and node 2 far away carry a main, a satellite and an accent
// tuft (mass 200), node 1 one main tuft (mass 10).
std::vector<float> three_nodes() {
    const std::vector<glm::vec3> positions = {{0, 0, 0}, {6, 0, 0}, {20, 0, 0}};
    const std::vector<glm::vec3> normals(3, {0, 1, 0});
    const std::vector<float> moss = {200.0f, 10.0f, 200.0f};
    const std::vector<float> moisture(3, 0.7f);
    const std::vector<int32_t> indices = {0, 1, 2};
    return sim::_build_moss_instance_buffer(indices, sim::MOSS_PINCUSHION, positions, normals, moss, moisture, false);
}

TEST(MossDetail, NearTuftsStayWholeFarNodesDrawOneGrownTuft) {
    const std::vector<float> all = three_nodes();
    ASSERT_EQ(all.size(), 7 * F);
    MossDetail detail;
    detail.near_distance = 5.0f;
    detail.mid_distance = 5.0f;  // no middle level
    const MossDetailSplit split = split_moss_instances(all, {0, 1, 0}, detail);
    // Node 0 keeps its three tufts, float for float.
    ASSERT_EQ(split.near.size(), 3 * F);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(holds(split.near, all, i)) << i;
    // Node 1's lone tuft and node 2's main tuft, which takes the area of its side tufts.
    ASSERT_EQ(split.far.size(), 2 * F);
    EXPECT_TRUE(std::equal(split.far.begin(), split.far.begin() + F, all.begin() + 3 * F));
    const float main = scale_of(all, 4), side1 = scale_of(all, 5), side2 = scale_of(all, 6);
    const float grow = std::min(1.5f, std::sqrt(main * main + side1 * side1 + side2 * side2) / main);
    EXPECT_GT(grow, 1.1f);
    EXPECT_NEAR(scale_of(split.far, 1), main * grow, 1e-5f);
    for (int k : {1, 2, 5, 6, 9, 10})  // the other axes grow alike
        EXPECT_NEAR(split.far[F + k], all[4 * F + k] * grow, 1e-5f);
    for (int k : {3, 7, 11, 12, 13, 14, 15})  // origin and colour stay
        EXPECT_EQ(split.far[F + k], all[4 * F + k]);

    // The camera beside node 2 instead: the sort starts again from the whole set.
    const MossDetailSplit other = split_moss_instances(all, {20, 1, 0}, detail);
    EXPECT_EQ(other.near.size(), 3 * F);
    EXPECT_EQ(other.far.size(), 2 * F);
    EXPECT_EQ(origin_of(other.far, 0), origin_of(all, 3));  // nearest first
    EXPECT_EQ(origin_of(other.far, 1), origin_of(all, 0));

    // Only the nearest `max_near` tufts draw the full mesh.
    MossDetail capped = detail;
    capped.max_near = 2;
    const glm::vec3 at_accent = origin_of(all, 2);
    const MossDetailSplit few = split_moss_instances(all, at_accent, capped);
    ASSERT_EQ(few.near.size(), 2 * F);
    EXPECT_EQ(origin_of(few.near, 0), at_accent);  // nearest first
    EXPECT_EQ(few.mid.size(), F);                  // the third tuft of node 0 draws the middle mesh
    EXPECT_EQ(few.far.size(), 2 * F);
}

TEST(MossDetail, MiddleTuftsLieBetweenTheNearAndTheFarNearestFirst) {
    // Ten tufts along x from 9 down to 0 (the buffer's order is the distance's reversed), facing up; the
    // one at x = 4 faces down instead, as on an overhang seen from above.
    std::vector<float> b(11 * F);
    const glm::vec4 green(0.1f, 0.3f, 0.1f, 1.0f);
    for (int k = 0; k < 10; ++k) {
        const float x = static_cast<float>(9 - k);
        const glm::vec3 up = x == 4.0f ? glm::vec3(0, -0.3f, 0) : glm::vec3(0, 0.3f, 0);
        engine::InstancedMesh::write_instance(&b[k * F], {0.3f, 0, 0}, up, {0, 0, 0.3f}, {x, 0, 0}, green);
    }
    // And one more under the camera facing down: the nearest, yet it takes no near place.
    engine::InstancedMesh::write_instance(&b[10 * F], {0.3f, 0, 0}, {0, -0.3f, 0}, {0, 0, 0.3f}, {0.5f, 0, 0}, green);
    MossDetail detail;
    detail.near_distance = 3.0f;
    detail.max_near = 2;
    detail.mid_distance = 6.5f;
    const MossDetailSplit split = split_moss_instances(b, {0, 2, 0}, detail);
    const auto xs = [](const std::vector<float>& part) {
        std::vector<float> out;
        for (size_t i = 0; i < part.size() / F; ++i) out.push_back(origin_of(part, i).x);
        return out;
    };
    EXPECT_EQ(xs(split.near), (std::vector<float>{0, 1}));       // the two nearest; x = 2 is within 3 too
    EXPECT_EQ(xs(split.mid), (std::vector<float>{2, 3, 5, 6}));  // out to 6.5, the overhang left out
    EXPECT_EQ(xs(split.far), (std::vector<float>{7, 8, 9}));

    // A middle distance short of the near one: only the near tufts over the cap draw the middle mesh.
    detail.mid_distance = 0.0f;
    const MossDetailSplit two = split_moss_instances(b, {0, 2, 0}, detail);
    EXPECT_EQ(xs(two.near), (std::vector<float>{0, 1}));
    EXPECT_EQ(xs(two.mid), (std::vector<float>{2}));  // within the near distance, over the cap
    EXPECT_EQ(two.far.size(), 6 * F);
}

TEST(MossDetail, FarTuftsTooSmallToSeeOrFacingAwayAreLeftOutButNeighboursAreNotFolded) {
    std::vector<float> b(5 * F + 5);  // a trailing partial instance is ignored
    const glm::vec4 green(0.1f, 0.3f, 0.1f, 1.0f);
    // Two neighbouring main tufts of the same colour and size, 0.25 apart; a tiny tuft; a smaller
    // tuft of another colour right beside the second.
    engine::InstancedMesh::write_instance(&b[0], {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {30, 0, 0}, green);
    engine::InstancedMesh::write_instance(&b[F], {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {30.25f, 0, 0}, green);
    engine::InstancedMesh::write_instance(&b[2 * F], {0.01f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}, {30.5f, 0, 0}, green);
    engine::InstancedMesh::write_instance(&b[3 * F], {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {30.3f, 0, 0},
                                          {0.2f, 0.2f, 0.1f, 1.0f});
    // And a tuft on stone facing away from the camera, behind the rock.
    engine::InstancedMesh::write_instance(&b[4 * F], {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {31, 0, 0},
                                          {0.3f, 0.3f, 0.1f, 1.0f});
    MossDetail detail;
    const MossDetailSplit split = split_moss_instances(b, {0, 0, 0}, detail);
    EXPECT_TRUE(split.near.empty());
    ASSERT_EQ(split.far.size(), 3 * F);
    EXPECT_EQ(origin_of(split.far, 0), glm::vec3(30, 0, 0));
    EXPECT_EQ(origin_of(split.far, 1), glm::vec3(30.25f, 0, 0));
    EXPECT_EQ(origin_of(split.far, 2), glm::vec3(30.3f, 0, 0));
    EXPECT_FLOAT_EQ(scale_of(split.far, 0), 1.0f);
    EXPECT_FLOAT_EQ(scale_of(split.far, 1), 1.0f);
    // The tiny tuft is about 0.06 px wide at 30 units.
    EXPECT_LT(moss_tuft_pixels(0.01f, 30.5f, detail), detail.min_pixels);
    EXPECT_TRUE(split_moss_instances({}, {0, 0, 0}, detail).far.empty());
}

}  // namespace
}  // namespace verdantia::game
