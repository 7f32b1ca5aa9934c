/*
 * Tests how three kinds of moss are drawn at three levels of detail: near, middle and far. An
 * arriving instance buffer is handed to a near node, and update_moss_detail then shares its tufts
 * out among that node, the middle node with its shadow caster, and the far node, by distance from
 * the camera. The tests check the meshes and materials on those nodes, which of them cast shadows,
 * and the counts after a camera move or a new arrival. Counts per level are meaningful only after
 * update_moss_detail has run.
 */
#include <gtest/gtest.h>

#include "game/diorama/diorama_nodes.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {
namespace {

// Floats per instance in the buffer, so tuft i starts at i * F.
constexpr size_t F = 16;

// `n` pincushion main tufts of mass 40 in a row along x, one unit apart, from x = 0.
std::vector<float> row_of_tufts(int n) {
    std::vector<glm::vec3> positions, normals;
    std::vector<float> moss, moisture;
    std::vector<int32_t> indices;
    // The four arrays grow in step, and index i picks entry i of each, so buffer order is the
    // order along x.
    for (int i = 0; i < n; ++i) {
        positions.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
        normals.emplace_back(0.0f, 1.0f, 0.0f);
        moss.push_back(40.0f);
        moisture.push_back(0.5f);
        indices.push_back(i);
    }
    return sim::_build_moss_instance_buffer(indices, sim::MOSS_PINCUSHION, positions, normals, moss, moisture, false);
}

// SetUp creates the nodes before the test body runs, since the tests dereference them straight
// away.
struct DioramaNodesMoss : testing::Test {
    DioramaNodes nodes;
    void SetUp() override { nodes.create(std::make_shared<engine::Placement>()); }
    // Delivers a set to the pincushion node alone. The buffer is taken by value, so a caller can
    // pass a copy and keep its own for comparison.
    void arrive(int count, std::vector<float> buffer) {
        DioramaNodes::update_instances(*nodes.moss_mm_pincushion, count, std::move(buffer));
    }
};

TEST_F(DioramaNodesMoss, QualityPutsTheLevelsMeshesOnTheThreeNodes) {
    struct Case {
        MeshQuality quality;
        size_t pincushion, sheet, sphagnum;  // triangles
    };
    for (const Case& c : {Case{MeshQuality::LOW, 100, 96, 128}, Case{MeshQuality::MID, 392, 252, 264},
                          Case{MeshQuality::HIGH, 2640, 792, 700}}) {
        // The same nodes are reused on every pass, so each level must replace the meshes of the
        // one before.
        nodes.set_moss_quality(c.quality);
        ASSERT_TRUE(nodes.moss_mm_pincushion->mesh && nodes.moss_mm_sheet->mesh && nodes.moss_mm_sphagnum->mesh);
        EXPECT_EQ(nodes.moss_mm_pincushion->mesh->triangle_count(), c.pincushion);
        EXPECT_EQ(nodes.moss_mm_sheet->mesh->triangle_count(), c.sheet);
        EXPECT_EQ(nodes.moss_mm_sphagnum->mesh->triangle_count(), c.sphagnum);
    }
    // The middle tufts keep their meshes and their species' materials whatever the quality.
    EXPECT_EQ(nodes.moss_mid_pincushion->mesh->triangle_count(),
              MossMeshFactory::create_mid_mesh(100)->triangle_count());
    EXPECT_EQ(nodes.moss_mid_sheet->mesh->triangle_count(), MossMeshFactory::create_mid_mesh(150)->triangle_count());
    EXPECT_EQ(nodes.moss_mid_sphagnum->mesh->triangle_count(), MossMeshFactory::create_mid_mesh(200)->triangle_count());
    EXPECT_EQ(nodes.moss_mid_pincushion->material_override, nodes.materials.pincushion_material);
    EXPECT_EQ(nodes.moss_mid_sheet->material_override, nodes.materials.sheet_material);
    EXPECT_EQ(nodes.moss_mid_sphagnum->material_override, nodes.materials.sphagnum_material);
    for (const auto& far : {nodes.moss_far_pincushion, nodes.moss_far_sheet, nodes.moss_far_sphagnum}) {
        ASSERT_TRUE(far->mesh);
        EXPECT_EQ(far->mesh->triangle_count(), static_cast<size_t>(MossMeshFactory::FAR_TRIANGLES));
        // One material serves all three far nodes, whereas the middle nodes have one per species.
        EXPECT_EQ(far->material_override, nodes.moss_far_material);
    }
}

TEST_F(DioramaNodesMoss, EveryLevelOfDetailCastsShadowsExceptAtLow) {
    // The near and far tufts cast themselves, the middle ones through their casters, which draw nothing
    // on screen.
    const std::shared_ptr<engine::InstancedMesh> casting[] = {
        nodes.moss_mm_pincushion,     nodes.moss_mm_sheet,     nodes.moss_mm_sphagnum,
        nodes.moss_caster_pincushion, nodes.moss_caster_sheet, nodes.moss_caster_sphagnum,
        nodes.moss_far_pincushion,    nodes.moss_far_sheet,    nodes.moss_far_sphagnum};
    // The order matters: ending on false leaves shadows on, which the checks at the end of this
    // test rely on.
    for (const bool low : {true, false}) {
        nodes.apply_fidelity(low);
        for (const auto& n : casting) EXPECT_EQ(n->cast_shadow, !low) << n->name;
        for (const auto& n : {nodes.moss_mid_pincushion, nodes.moss_mid_sheet, nodes.moss_mid_sphagnum})
            EXPECT_FALSE(n->cast_shadow) << n->name;
    }
    for (const auto& n : {nodes.moss_caster_pincushion, nodes.moss_caster_sheet, nodes.moss_caster_sphagnum}) {
        EXPECT_EQ(n->material_override, nodes.moss_caster_material);
        ASSERT_TRUE(n->mesh);
        EXPECT_EQ(n->mesh->triangle_count(), static_cast<size_t>(MossMeshFactory::FAR_TRIANGLES));
    }

    // The casters hold the middle tufts.
    nodes.moss_detail.near_distance = 2.0f;
    nodes.moss_detail.mid_distance = 6.0f;
    arrive(20, row_of_tufts(20));
    nodes.update_moss_detail({0.0f, 1.0f, 0.0f});
    // Without this, two empty buffers would compare equal below and prove nothing.
    ASSERT_GT(nodes.moss_mid_pincushion->instance_count(), 0);
    EXPECT_EQ(nodes.moss_caster_pincushion->buffer(), nodes.moss_mid_pincushion->buffer());

    // Switched off on a moss node (the developer panel may), its casters and far tufts follow.
    nodes.moss_mm_sheet->cast_shadow = false;
    nodes.update_moss_detail({0.0f, 1.0f, 0.0f});
    EXPECT_FALSE(nodes.moss_caster_sheet->cast_shadow);
    EXPECT_FALSE(nodes.moss_far_sheet->cast_shadow);
    EXPECT_TRUE(nodes.moss_far_pincushion->cast_shadow);
}

TEST_F(DioramaNodesMoss, DetailSortsEachArrivalAndEachCameraMoveFromTheWholeSet) {
    const std::vector<float> all = row_of_tufts(20);  // x = 0 .. 19
    arrive(20, all);
    EXPECT_EQ(nodes.moss_instance_count(), 20);
    nodes.moss_detail.near_distance = 5.0f;
    nodes.moss_detail.mid_distance = 7.5f;
    // The camera is one unit up, so a tuft at x is about sqrt(x² + 1) away: x = 4 gives 4.12
    // (near), 5 gives 5.10 (middle), 7 gives 7.07 (middle) and 8 gives 8.06 (far), leaving 12 far.
    nodes.update_moss_detail({0.0f, 1.0f, 0.0f});  // near: x 0 to 4, middle: 5 to 7
    EXPECT_EQ(nodes.moss_mm_pincushion->instance_count(), 5);
    EXPECT_EQ(nodes.moss_mid_pincushion->instance_count(), 3);
    EXPECT_EQ(nodes.moss_far_pincushion->instance_count(), 12);
    // 5 + 3 + 12: the casters' copies of the middle tufts are not counted.
    EXPECT_EQ(nodes.moss_instance_count(), 20);

    // A small move keeps the sort; a move to the other end sorts the whole set again.
    nodes.update_moss_detail({0.1f, 1.0f, 0.0f});
    EXPECT_EQ(nodes.moss_mm_pincushion->instance_count(), 5);
    // The mirror image: x 15 to 19 are near, 12 to 14 middle, 0 to 11 far.
    nodes.update_moss_detail({19.0f, 1.0f, 0.0f});
    EXPECT_EQ(nodes.moss_mm_pincushion->instance_count(), 5);
    EXPECT_EQ(nodes.moss_mid_pincushion->instance_count(), 3);
    EXPECT_EQ(nodes.moss_far_pincushion->instance_count(), 12);
    // Nearest first: the tuft at x = 19.
    EXPECT_EQ(nodes.moss_mm_pincushion->instance_origin(0),
              glm::vec3(all[3 + 19 * F], all[7 + 19 * F], all[11 + 19 * F]));

    // A new set arrives: counted whole at once, sorted at the next update; the far node follows the
    // moss node's visibility.
    arrive(8, row_of_tufts(8));
    EXPECT_EQ(nodes.moss_instance_count(), 8);
    nodes.moss_mm_pincushion->visible = false;
    // The camera has not moved since the last sort, so the arrival alone must cause this one. The
    // closest tuft, x = 7, is about 12 away, beyond 7.5, so all eight are far.
    nodes.update_moss_detail({19.0f, 1.0f, 0.0f});
    EXPECT_EQ(nodes.moss_mm_pincushion->instance_count(), 0);
    EXPECT_EQ(nodes.moss_mid_pincushion->instance_count(), 0);
    EXPECT_EQ(nodes.moss_far_pincushion->instance_count(), 8);
    EXPECT_FALSE(nodes.moss_mid_pincushion->visible);
    EXPECT_FALSE(nodes.moss_caster_pincushion->visible);
    EXPECT_FALSE(nodes.moss_far_pincushion->visible);
    // Hidden tufts still count.
    EXPECT_EQ(nodes.moss_instance_count(), 8);
    // An empty set must clear the far node too, not leave the eight earlier tufts there.
    arrive(0, {});
    nodes.update_moss_detail({19.0f, 1.0f, 0.0f});
    EXPECT_EQ(nodes.moss_instance_count(), 0);
    EXPECT_EQ(nodes.moss_far_pincushion->instance_count(), 0);
}

}  // namespace
}  // namespace verdantia::game
