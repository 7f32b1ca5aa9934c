#include "engine/physics/physics_world.hpp"

#include <btBulletCollisionCommon.h>

#include <glm/gtc/type_ptr.hpp>

namespace verdantia::engine {

std::shared_ptr<CollisionShape> CollisionShape::make_triangle_mesh(const std::vector<glm::vec3>& positions,
                                                                   const std::vector<uint32_t>& indices) {
    const size_t triangles = indices.size() / 3;
    if (triangles == 0 || positions.empty()) return nullptr;
    for (size_t i = 0; i < triangles * 3; ++i)
        if (indices[i] >= positions.size()) return nullptr;

    std::shared_ptr<CollisionShape> shape(new CollisionShape());
    shape->vertices_.reserve(positions.size() * 3);
    for (const glm::vec3& p : positions) shape->vertices_.insert(shape->vertices_.end(), {p.x, p.y, p.z});
    shape->indices_.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(triangles * 3));

    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(triangles);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(shape->indices_.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = static_cast<int>(positions.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(shape->vertices_.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    shape->mesh_ = std::make_unique<btTriangleIndexVertexArray>();
    shape->mesh_->addIndexedMesh(part, PHY_INTEGER);
    // Quantised AABB compression keeps the tree small; the shape is static, so build it once.
    shape->mesh_shape_ = std::make_unique<btBvhTriangleMeshShape>(shape->mesh_.get(), true, true);
    shape->triangle_count_ = triangles;
    return shape;
}

std::shared_ptr<CollisionShape> CollisionShape::make_box(const glm::vec3& half_extents) {
    std::shared_ptr<CollisionShape> shape(new CollisionShape());
    shape->box_shape_ = std::make_unique<btBoxShape>(btVector3(half_extents.x, half_extents.y, half_extents.z));
    return shape;
}

CollisionShape::~CollisionShape() = default;

btCollisionShape* CollisionShape::bullet_shape() const {
    if (mesh_shape_) return mesh_shape_.get();
    return box_shape_.get();
}

StaticBody::StaticBody(PhysicsWorld* world, uint32_t layer, uint32_t mask)
    : world_(world), layer_(layer), mask_(mask), object_(std::make_unique<btCollisionObject>()) {
    object_->setUserPointer(this);
    object_->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
}

StaticBody::~StaticBody() { detach(); }

void StaticBody::attach() {
    if (attached_ || !shape_ || !shape_->bullet_shape()) return;
    object_->setCollisionShape(shape_->bullet_shape());
    // Bullet keeps filter groups as ints; the bit patterns are what matter.
    world_->world_->addCollisionObject(object_.get(), static_cast<int>(layer_), static_cast<int>(mask_));
    attached_ = true;
}

void StaticBody::detach() {
    if (!attached_) return;
    world_->world_->removeCollisionObject(object_.get());
    attached_ = false;
}

void StaticBody::set_shape(std::shared_ptr<CollisionShape> shape) {
    detach();
    shape_ = std::move(shape);
    attach();
}

void StaticBody::set_transform(const glm::mat4& world) {
    btTransform t;
    t.setFromOpenGLMatrix(glm::value_ptr(world));
    object_->setWorldTransform(t);
    if (attached_) world_->world_->updateSingleAabb(object_.get());
}

PhysicsWorld::PhysicsWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      world_(std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), config_.get())) {}

PhysicsWorld::~PhysicsWorld() = default;

std::unique_ptr<StaticBody> PhysicsWorld::create_static_body(uint32_t layer, uint32_t mask) {
    return std::unique_ptr<StaticBody>(new StaticBody(this, layer, mask));
}

namespace {
struct MaskedClosestRay : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    int triangle_index = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        if (r.m_localShapeInfo) triangle_index = r.m_localShapeInfo->m_triangleIndex;
        return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    }
};
}  // namespace

RayHit PhysicsWorld::ray_cast(const glm::vec3& from, const glm::vec3& to, uint32_t mask) const {
    const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
    MaskedClosestRay cb(a, b);
    // Rays belong to every group; they see bodies whose layer shares a bit with `mask`.
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = static_cast<int>(mask);
    world_->rayTest(a, b, cb);
    RayHit hit;
    if (!cb.hasHit()) return hit;
    hit.hit = true;
    hit.position = {cb.m_hitPointWorld.x(), cb.m_hitPointWorld.y(), cb.m_hitPointWorld.z()};
    const btVector3 n = cb.m_hitNormalWorld.normalized();
    hit.normal = {n.x(), n.y(), n.z()};
    hit.fraction = cb.m_closestHitFraction;
    hit.body = static_cast<const StaticBody*>(cb.m_collisionObject->getUserPointer());
    hit.triangle_index = cb.triangle_index;
    return hit;
}

}  // namespace verdantia::engine
