#pragma once
// Immediate line segments with a colour at each end, drawn unlit. Rebuilt by clearing and adding;
// the renderer uploads the segments once per frame at most, when the version has changed.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/placement.hpp"

namespace verdantia::engine {

/// Main-thread object; share it by shared_ptr. Not copyable: its identity keys the GPU copy.
class LineMesh {
public:
    LineMesh();
    LineMesh(const LineMesh&) = delete;
    LineMesh& operator=(const LineMesh&) = delete;

    /// Removes every segment.
    void clear();
    /// One segment from `a` to `b` in node space; colours are RGBA, 0 to 1, as seen on screen.
    void add_line(glm::vec3 a, glm::vec3 b, glm::vec4 color) { add_line(a, b, color, color); }
    void add_line(glm::vec3 a, glm::vec3 b, glm::vec4 color_a, glm::vec4 color_b);

    [[nodiscard]] size_t segment_count() const { return points_.size() / 2; }
    /// Two points and two colours per segment.
    [[nodiscard]] const std::vector<glm::vec3>& points() const { return points_; }
    [[nodiscard]] const std::vector<glm::vec4>& colors() const { return colors_; }

    [[nodiscard]] uint64_t id() const { return id_; }
    [[nodiscard]] uint64_t version() const { return version_; }

    std::string name;
    glm::mat4 transform{1.0f};             // node space to the placement's space
    std::shared_ptr<Placement> placement;  // shared by a group of nodes; null: `transform` is world
    bool visible = true;
    /// False draws the lines over everything (debug markers that show through the rock).
    bool depth_test = true;

    [[nodiscard]] glm::mat4 world_transform() const { return engine::world_transform(placement, transform); }

private:
    uint64_t id_;
    uint64_t version_ = 1;
    std::vector<glm::vec3> points_;
    std::vector<glm::vec4> colors_;
};

}  // namespace verdantia::engine
