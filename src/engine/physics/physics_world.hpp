#pragma once
// Physics queries on Bullet: triangle collision shapes built from a mesh, box-shaped hit areas, static
// bodies in collision layers, and ray casts filtered by a collision mask. No dynamics: nothing moves by
// itself.

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class btBvhTriangleMeshShape;
class btOptimizedBvh;
class btBoxShape;
class btCollisionShape;
class btCollisionObject;
class btTriangleIndexVertexArray;
class btCollisionWorld;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;

namespace verdantia::engine {

/// A collision shape: a triangle mesh or a box. Move-only; may be built on a worker thread and handed
/// to the main thread afterwards, since it touches no world until it is put on a body.
class CollisionShape {
public:
    /// A static triangle shape from positions and a triangle index list (three an entry). Empty (no
    /// shape) when there are no whole triangles or an index is out of range.
    [[nodiscard]] static std::shared_ptr<CollisionShape> make_triangle_mesh(const std::vector<glm::vec3>& positions,
                                                                          const std::vector<uint32_t>& indices);
    /// A box with the given half extents, centred on its body's origin.
    [[nodiscard]] static std::shared_ptr<CollisionShape> make_box(const glm::vec3& half_extents);

    ~CollisionShape();
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;

    [[nodiscard]] size_t triangle_count() const { return triangle_count_; }
    [[nodiscard]] btCollisionShape* bullet_shape() const;

private:
    CollisionShape() = default;
    // Bullet's mesh shape keeps pointers into these arrays; they live as long as the shape.
    std::vector<float> vertices_;
    std::vector<int> indices_;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_;
    std::unique_ptr<btOptimizedBvh> tree_;  // the mesh shape's tree; the shape only points at it
    std::unique_ptr<btBvhTriangleMeshShape> mesh_shape_;
    std::unique_ptr<btBoxShape> box_shape_;
    size_t triangle_count_ = 0;
};

class PhysicsWorld;

/// A static body in a world: one shape, a world transform, a collision layer and mask.
/// Owned by whoever made it; removes itself from its world when destroyed.
class StaticBody {
public:
    ~StaticBody();
    StaticBody(const StaticBody&) = delete;
    StaticBody& operator=(const StaticBody&) = delete;

    /// Puts `shape` on the body (none removes it from ray casts). The body keeps the shape alive.
    void set_shape(std::shared_ptr<CollisionShape> shape);
    [[nodiscard]] const std::shared_ptr<CollisionShape>& shape() const { return shape_; }
    /// Rigid transform (rotation and translation) of the body in the world.
    void set_transform(const glm::mat4& world);
    [[nodiscard]] uint32_t collision_layer() const { return layer_; }
    /// Opaque value the owner uses to recognise hits (a node id, say).
    uint64_t user_id = 0;

private:
    friend class PhysicsWorld;
    StaticBody(PhysicsWorld* world, uint32_t layer, uint32_t mask);
    void attach();
    void detach();

    PhysicsWorld* world_;
    uint32_t layer_;
    uint32_t mask_;
    std::unique_ptr<btCollisionObject> object_;
    std::shared_ptr<CollisionShape> shape_;
    bool attached_ = false;
};

struct RayHit {
    bool hit = false;
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    float fraction = 1.0f;  // along the ray, 0 at `from`, 1 at `to`
    const StaticBody* body = nullptr;
    int triangle_index = -1;  // for triangle shapes, the triangle hit
};

/// A collision world for queries. Main thread only.
class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// A new static body in collision layer `layer` (a bit mask) that rays with a matching mask see.
    [[nodiscard]] std::unique_ptr<StaticBody> create_static_body(uint32_t layer = 1, uint32_t mask = 0xffffffffu);
    /// The closest hit along the segment from `from` to `to` among bodies whose layer intersects `mask`.
    [[nodiscard]] RayHit ray_cast(const glm::vec3& from, const glm::vec3& to, uint32_t mask = 0xffffffffu) const;

private:
    friend class StaticBody;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btCollisionWorld> world_;
};

}  // namespace verdantia::engine
