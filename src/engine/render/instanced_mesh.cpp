/*
 * Holds the instance data on the CPU and keeps `buffer_` at exactly `instance_count_` x 16 floats
 * through every setter. Each accepted change bumps the version, which `GpuCache::sync_instances`
 * compares to decide on an upload, so many edits between two syncs cost a single one.
 */
#include "engine/render/instanced_mesh.hpp"

#include "engine/core/log.hpp"
#include "engine/render/render_object_id.hpp"

namespace verdantia::engine {

InstancedMesh::InstancedMesh() : id_(next_render_object_id()) {}

void InstancedMesh::set_instance_count(int count) {
    if (count < 0) count = 0;
    if (count == instance_count_) return;
    instance_count_ = count;
    // Growing from 2 to 3 instances takes the buffer from 32 to 48 floats; shrinking cuts
    // instances off the end. Widening to size_t first keeps the product from overflowing int.
    buffer_.resize(static_cast<size_t>(count) * FLOATS_PER_INSTANCE, 0.0f);
    ++version_;
}

bool InstancedMesh::set_buffer(std::vector<float> buffer) {
    if (buffer.size() != static_cast<size_t>(instance_count_) * FLOATS_PER_INSTANCE) {
        log_error("[Render] instance buffer of {} floats rejected for {} instances of {} floats", buffer.size(),
                  instance_count_, FLOATS_PER_INSTANCE);
        return false;
    }
    buffer_ = std::move(buffer);
    ++version_;
    return true;
}

bool InstancedMesh::set_instances(std::vector<float> buffer) {
    // 48 floats make 3 instances, while 50 leave a remainder of 2 and are refused. An empty buffer
    // is accepted and sets the count to 0. The second test keeps the count within int.
    if (buffer.size() % FLOATS_PER_INSTANCE != 0 || buffer.size() / FLOATS_PER_INSTANCE > INT32_MAX) {
        log_error("[Render] instance buffer of {} floats is no whole number of {}-float instances", buffer.size(),
                  FLOATS_PER_INSTANCE);
        return false;
    }
    instance_count_ = static_cast<int>(buffer.size() / FLOATS_PER_INSTANCE);
    buffer_ = std::move(buffer);
    ++version_;
    return true;
}

bool InstancedMesh::set_instance(int index, glm::vec3 x_axis, glm::vec3 y_axis, glm::vec3 z_axis, glm::vec3 origin,
                                 glm::vec4 color) {
    if (index < 0 || index >= instance_count_) return false;
    write_instance(buffer_.data() + static_cast<size_t>(index) * FLOATS_PER_INSTANCE, x_axis, y_axis, z_axis, origin,
                   color);
    ++version_;
    return true;
}

glm::vec3 InstancedMesh::instance_origin(int index) const {
    if (index < 0 || index >= instance_count_) return glm::vec3(0.0f);
    const float* f = buffer_.data() + static_cast<size_t>(index) * FLOATS_PER_INSTANCE;
    return {f[3], f[7], f[11]};
}

glm::vec4 InstancedMesh::instance_color(int index) const {
    if (index < 0 || index >= instance_count_) return glm::vec4(0.0f);
    const float* f = buffer_.data() + static_cast<size_t>(index) * FLOATS_PER_INSTANCE;
    return {f[12], f[13], f[14], f[15]};
}

void InstancedMesh::write_instance(float* out, glm::vec3 x_axis, glm::vec3 y_axis, glm::vec3 z_axis, glm::vec3 origin,
                                   glm::vec4 color) {
    // The axes arrive as columns but are stored by rows, so the X axis lands in out[0], out[4] and
    // out[8].
    const float values[FLOATS_PER_INSTANCE] = {
        x_axis.x, y_axis.x, z_axis.x, origin.x,  //
        x_axis.y, y_axis.y, z_axis.y, origin.y,  //
        x_axis.z, y_axis.z, z_axis.z, origin.z,  //
        color.r,  color.g,  color.b,  color.a,
    };
    for (int i = 0; i < FLOATS_PER_INSTANCE; ++i) out[i] = values[i];
}

}  // namespace verdantia::engine
