/*
 * Checks which shader parameters reach which of the diorama's materials. The fixture builds a full
 * set of nodes and applies the materials to them once, so each of its tests starts from the state
 * right after setup; one test without the fixture covers calls made before setup and setup without
 * nodes. The tests look at both sides of every setter: the materials that must receive a value,
 * and others that must not even have the parameter.
 */
#include "game/look/diorama_materials.hpp"

#include <gtest/gtest.h>

#include "game/diorama/diorama_nodes.hpp"

namespace verdantia::game {
namespace {

// The diorama's nodes as the controller holds them, and water texture 0.
DioramaNodes make_nodes() {
    DioramaNodes nodes;
    nodes.mesh_instance = std::make_shared<engine::MeshInstance>();
    nodes.moss_mm_pincushion = std::make_shared<engine::InstancedMesh>();
    nodes.moss_mm_sheet = std::make_shared<engine::InstancedMesh>();
    nodes.moss_mm_sphagnum = std::make_shared<engine::InstancedMesh>();
    nodes.waterfall_mm_instance = std::make_shared<engine::InstancedMesh>();
    nodes.splash_mm_instance = std::make_shared<engine::InstancedMesh>();
    nodes.lake_mesh_instance = std::make_shared<engine::MeshInstance>();
    // Two separate textures of equal size, so a test can tell which of them sits in which slot.
    nodes.water_texture_0 = engine::Texture::from_image(engine::Image(128, 128));
    nodes.water_texture_1 = engine::Texture::from_image(engine::Image(128, 128));
    return nodes;
}

// The nodes must exist before SetUp runs, since applying the materials writes each node's override
// and hands the rock its first water texture.
struct DioramaMaterialsTest : testing::Test {
    DioramaNodes nodes = make_nodes();
    DioramaMaterials materials;
    void SetUp() override { nodes.apply_materials(materials); }
};

TEST_F(DioramaMaterialsTest, SetupMakesSevenMaterialsFastenedToTheirNodesWithOnlyTheRockStartingParameters) {
    // Pairs the material held by the materials object with the override found on its node; both
    // must be the same object, or later parameter changes would not show on that node.
    struct Case {
        const char* shader;
        std::shared_ptr<engine::Material> material;
        std::shared_ptr<engine::Material> fastened;
    };
    const Case cases[] = {
        {"rock", materials.rock_material, nodes.mesh_instance->material_override},
        {"moss_pincushion", materials.pincushion_material, nodes.moss_mm_pincushion->material_override},
        {"moss_sheet", materials.sheet_material, nodes.moss_mm_sheet->material_override},
        {"moss_sphagnum", materials.sphagnum_material, nodes.moss_mm_sphagnum->material_override},
        {"waterfall", materials.waterfall_material, nodes.waterfall_mm_instance->material_override},
        {"splash", materials.splash_material, nodes.splash_mm_instance->material_override},
        {"lake", materials.lake_material, nodes.lake_mesh_instance->material_override},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader);
        ASSERT_NE(c.material, nullptr);
        EXPECT_EQ(c.material->shader(), c.shader);
        EXPECT_EQ(c.fastened, c.material);
        // The rock is left out because it alone starts with parameters, which are checked below.
        if (c.material != materials.rock_material) {
            EXPECT_TRUE(c.material->parameters().empty());
        }
    }
    // Two names for one material, so a change made through either shows in both.
    EXPECT_EQ(materials.moss_material, materials.pincushion_material);

    const auto& rock = *materials.rock_material;
    // Together with the three lookups that follow, the count proves that nothing else is set at
    // the start.
    EXPECT_EQ(rock.parameters().size(), 3u);
    EXPECT_EQ(rock.get_texture("water_tex_prev"), nodes.water_texture_0);
    EXPECT_EQ(rock.get_texture("water_tex_curr"), nodes.water_texture_0);
    // The fallback of -1 would show up if the blend had not been set.
    EXPECT_EQ(rock.get_float("water_interp", -1.0f), 1.0f);
    EXPECT_FALSE(rock.has_parameter("darkness"));
    EXPECT_FALSE(rock.has_parameter("water_time"));

    // Materials are made once: a second setup keeps them.
    const auto first = materials.rock_material;
    nodes.apply_materials(materials);
    EXPECT_EQ(materials.rock_material, first);
}

// The setters run while no material has been made yet: they must neither crash nor create one,
// which is why the object still reports that it is not set up. Setup with every node null then has
// to make all seven.
TEST(DioramaMaterials, MaterialsAreMadeEvenWithoutNodesAndNothingIsSentBeforeSetup) {
    DioramaMaterials materials;
    materials.set_night_darkness(1.0f);
    materials.update_rock_water_texture(nullptr, nullptr, 0.5f);
    materials.set_enable_fuzz(true);
    EXPECT_FALSE(materials.is_set_up());

    materials.setup_materials(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const auto& m :
         {materials.rock_material, materials.pincushion_material, materials.sheet_material, materials.sphagnum_material,
          materials.waterfall_material, materials.splash_material, materials.lake_material})
        EXPECT_NE(m, nullptr);
}

TEST_F(DioramaMaterialsTest, DarknessIsClampedAndReachesOnlyRockWaterfallAndSplash) {
    struct Case {
        float sent;
        float expected;
    };
    // One value below the range, one inside it and one above: -0.5 arrives as 0, 0.4 unchanged and
    // 1.7 as 1. Each pass overwrites the value of the one before.
    for (const Case c : {Case{-0.5f, 0.0f}, Case{0.4f, 0.4f}, Case{1.7f, 1.0f}}) {
        SCOPED_TRACE(c.sent);
        materials.set_night_darkness(c.sent);
        for (const auto& m : {materials.rock_material, materials.waterfall_material, materials.splash_material})
            EXPECT_EQ(m->get_float("darkness", -1.0f), c.expected);
    }
    // Checked after all three sends, and by presence rather than value, so even a darkness of 0
    // sent to the moss or the lake would fail.
    for (const auto& m : {materials.pincushion_material, materials.sheet_material, materials.sphagnum_material,
                          materials.lake_material})
        EXPECT_FALSE(m->has_parameter("darkness"));
}

TEST_F(DioramaMaterialsTest, FuzzReachesThePincushionMossAlone) {
    for (bool on : {true, false}) {
        materials.set_enable_fuzz(on);
        // The fallback is the opposite of the expected value, so a parameter that was never set
        // fails in both passes, including the one that expects false.
        EXPECT_EQ(materials.pincushion_material->get_bool("enable_fuzz", !on), on);
    }
    for (const auto& m : {materials.sheet_material, materials.sphagnum_material, materials.rock_material})
        EXPECT_FALSE(m->has_parameter("enable_fuzz"));
}

TEST_F(DioramaMaterialsTest, RockWaterTexturesAndBlendAreSetTogether) {
    // Setup left texture 0 in both slots and a blend of 1, so texture 1 as the previous one and a
    // blend of 0.25 show that the call replaced them. The current slot is expected to hold texture
    // 0 again, which also catches swapped arguments.
    materials.update_rock_water_texture(nodes.water_texture_1, nodes.water_texture_0, 0.25f);
    EXPECT_EQ(materials.rock_material->get_texture("water_tex_prev"), nodes.water_texture_1);
    EXPECT_EQ(materials.rock_material->get_texture("water_tex_curr"), nodes.water_texture_0);
    EXPECT_EQ(materials.rock_material->get_float("water_interp"), 0.25f);
}

}  // namespace
}  // namespace verdantia::game
