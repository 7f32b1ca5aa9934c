#include "game/diorama/landscape_installer.hpp"

#include "engine/core/log.hpp"
#include "engine/render/mesh.hpp"
#include "game/state/state_edit.hpp"
#include "game/look/rock_cavity.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {
namespace {

engine::MeshData to_mesh_data(const sim::TriangleMesh& m) {
    engine::MeshData d;
    d.positions = m.positions;
    d.normals = m.normals;
    d.colors = m.colors;
    d.indices = m.indices;
    // Blue carries how deep a vertex sits in a crevice or hollow (0 open), alpha 1 less how sharply it
    // stands out on an edge (1 plain stone): the stone's occlusion and its worn edges.
    if (d.colors.size() == d.positions.size()) {
        const RockCavity cavity = rock_cavity(d.positions, d.normals, d.indices);
        for (size_t i = 0; i < d.colors.size(); ++i) {
            d.colors[i].b = cavity.occlusion[i];
            d.colors[i].a = 1.0f - cavity.edge[i];
        }
    }
    // The mesher's triangles turn clockwise seen from the air (its face normal is (a − c) × (a − b)).
    d.winding = engine::Winding::Clockwise;
    return d;
}

}  // namespace

bool LandscapeInstaller::install(LandscapeBuild& built, std::shared_ptr<const sim::VoxelData> grid, StateFrom state) {
    if (!built.has_surface() || !built.graph) return false;
    auto mesh = std::make_shared<engine::Mesh>();
    if (!mesh->set_data(to_mesh_data(built.mesh))) {
        engine::log_error("[Diorama] the rock mesh was refused; the previous rock stays");
        return false;
    }
    sim::MossInstanceBuffers moss;
    {
        StateEdit edit = shared_.edit(EditKind::Rock);
        if (state == StateFrom::OldGraph) built.graph->transfer_from_old_graph(edit.graph());
        // The moss on screen stood on the old surface: the carried-over moss shows at once, not with the
        // next tick (which never comes while time stands still). Built before the graph is shared, so no
        // tick writes into it meanwhile.
        moss = sim::rebuild_buffers(*built.graph, mobile);
        edit.drawn_already(REDRAW_MOSS);
        edit.replace_graph(built.graph);
        edit.install_grid(std::move(grid));
    }
    nodes_.mesh_instance->mesh = mesh;
    nodes_.show_moss(std::move(moss));
    if (body && built.shape) body->set_shape(built.shape);
    nodes_.reset_water_textures();
    return true;
}

void LandscapeInstaller::aim_camera() const {
    if (!camera) return;
    camera->target = center_of_gravity();
    camera->_update_transform();
}

glm::vec3 LandscapeInstaller::center_of_gravity() const {
    std::lock_guard lock(shared_.sim_mutex);
    const auto& graph = shared_.surface_graph;
    const int n = graph ? graph->get_safe_node_count() : 0;
    const auto to_world = [this](const glm::vec3& p) { return root ? root->to_world(p) : p; };
    if (n == 0) return to_world(glm::vec3(static_cast<float>(grid_size) * voxel_scale * 0.5f));
    // Sum in double: 25k positions of about 8 units lose precision in a float sum.
    glm::dvec3 sum(0.0);
    for (int i = 0; i < n; ++i) sum += glm::dvec3(graph->positions[i]);
    glm::vec3 mean = glm::vec3(sum / static_cast<double>(n));
    const auto& mesh = nodes_.mesh_instance ? nodes_.mesh_instance->mesh : nullptr;
    if (mesh && mesh->bounds().valid) mean = 0.7f * mean + 0.3f * mesh->bounds().center();
    return to_world(mean);
}

}  // namespace verdantia::game
