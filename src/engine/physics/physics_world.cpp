#include "engine/physics/physics_world.hpp"

#include <btBulletCollisionCommon.h>

#include <algorithm>

#if defined(VERDANTIA_TSAN)
#include <thread>
#else
#include <oneapi/tbb/parallel_invoke.h>
#endif

#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace verdantia::engine {

namespace {

// Bullet's quantised tree, built the way Bullet builds it (the same split axes, split points, node order,
// boxes and subtree headers, so the same nodes and the same ray hits) but without its cost: Bullet turns
// every leaf's box back into floats several times on every level of the tree, with six divisions each
// time. Here each leaf's centre and re-quantised box are worked out once and moved with the leaf.
class RockTree : public btOptimizedBvh {
public:
    void build(const std::vector<float>& vertices, const std::vector<int>& indices, const btVector3& aabb_min,
               const btVector3& aabb_max) {
        setQuantizationValues(aabb_min, aabb_max);
        const int n = static_cast<int>(indices.size() / 3);
        leaves_.resize(static_cast<size_t>(n));
        for (int t = 0; t < n; ++t) leaves_[static_cast<size_t>(t)] = make_leaf(vertices, indices, t);
        m_quantizedContiguousNodes.resize(2 * n);
        quantize(empty_min_, m_bvhAabbMax, 0);
        quantize(empty_max_, m_bvhAabbMin, 1);
        build_subtree(0, n, 0);
        m_curNodeIndex = 2 * n - 1;
        add_subtree_headers(0);
        // With no subtree larger than a header's reach, the whole tree gets one header.
        if (m_SubtreeHeaders.size() == 0) {
            btBvhSubtreeInfo& subtree = m_SubtreeHeaders.expand();
            subtree.setAabbFromQuantizeNode(m_quantizedContiguousNodes[0]);
            subtree.m_rootNodeIndex = 0;
            subtree.m_subtreeSize = subtree_size(0);
        }
        m_subtreeHeaderCount = m_SubtreeHeaders.size();
        leaves_.clear();
        leaves_.shrink_to_fit();
    }

private:
    struct Leaf {
        btQuantizedBvhNode node;  // the leaf as the tree stores it
        float centre[3];          // the centre of its de-quantised box, as Bullet computes it
        unsigned short merge_min[3], merge_max[3];  // its box as Bullet merges it into a parent's
    };

    Leaf make_leaf(const std::vector<float>& vertices, const std::vector<int>& indices, int t) const {
        btVector3 low(btScalar(BT_LARGE_FLOAT), btScalar(BT_LARGE_FLOAT), btScalar(BT_LARGE_FLOAT));
        btVector3 high(btScalar(-BT_LARGE_FLOAT), btScalar(-BT_LARGE_FLOAT), btScalar(-BT_LARGE_FLOAT));
        for (int k = 0; k < 3; ++k) {
            const float* v = &vertices[3 * static_cast<size_t>(indices[3 * static_cast<size_t>(t) + k])];
            const btVector3 corner(v[0], v[1], v[2]);
            low.setMin(corner);
            high.setMax(corner);
        }
        // Bullet widens flat boxes to at least 0.002 on each axis.
        for (int a = 0; a < 3; ++a) {
            if (high[a] - low[a] < btScalar(0.002)) {
                high[a] = high[a] + btScalar(0.001);
                low[a] = low[a] - btScalar(0.001);
            }
        }
        Leaf leaf{};
        quantize(leaf.node.m_quantizedAabbMin, low, 0);
        quantize(leaf.node.m_quantizedAabbMax, high, 1);
        leaf.node.m_escapeIndexOrTriangleIndex = t;  // one part, so the part bits are 0
        const btVector3 box_min = unQuantize(leaf.node.m_quantizedAabbMin);
        const btVector3 box_max = unQuantize(leaf.node.m_quantizedAabbMax);
        const btVector3 centre = btScalar(0.5) * (box_max + box_min);
        for (int a = 0; a < 3; ++a) leaf.centre[a] = centre[a];
        quantize(leaf.merge_min, box_min, 0);
        quantize(leaf.merge_max, box_max, 1);
        return leaf;
    }

    int subtree_size(int node) {
        const btQuantizedBvhNode& n = m_quantizedContiguousNodes[node];
        return n.isLeafNode() ? 1 : n.getEscapeIndex();
    }

    // The split axis: the one along which the leaves' centres vary most.
    int split_axis(int begin, int end, btScalar means[3]) const {
        means[0] = means[1] = means[2] = btScalar(0);
        for (int i = begin; i < end; ++i)
            for (int a = 0; a < 3; ++a) means[a] += leaves_[static_cast<size_t>(i)].centre[a];
        const btScalar to_mean = btScalar(1) / static_cast<btScalar>(end - begin);
        for (int a = 0; a < 3; ++a) means[a] *= to_mean;
        btScalar variance[3] = {0, 0, 0};
        for (int i = begin; i < end; ++i)
            for (int a = 0; a < 3; ++a) {
                const btScalar d = leaves_[static_cast<size_t>(i)].centre[a] - means[a];
                variance[a] += d * d;
            }
        const btScalar to_variance = btScalar(1) / (static_cast<btScalar>(end - begin) - 1);
        for (int a = 0; a < 3; ++a) variance[a] *= to_variance;
        return variance[0] < variance[1] ? (variance[1] < variance[2] ? 2 : 1) : (variance[0] < variance[2] ? 2 : 0);
    }

    // Leaves whose centre lies above the mean go first; a split within the outer thirds falls back to the middle.
    int split_index(int begin, int end, int axis, btScalar split_value) {
        int split = begin;
        for (int i = begin; i < end; ++i)
            if (leaves_[static_cast<size_t>(i)].centre[axis] > split_value)
                std::swap(leaves_[static_cast<size_t>(i)], leaves_[static_cast<size_t>(split++)]);
        const int count = end - begin, balanced = count / 3;
        if (split <= begin + balanced || split >= end - 1 - balanced) split = begin + (count >> 1);
        return split;
    }

    // The subtree of leaves [begin, end) at `node`. A subtree of k leaves takes 2k − 1 nodes, in Bullet's
    // order: the node, its left subtree, its right subtree; so both halves know where their nodes go and
    // large ones are built side by side, each in its own range of leaves and nodes.
    void build_subtree(int begin, int end, int node) {
        const int count = end - begin;
        if (count == 1) {
            m_quantizedContiguousNodes[node] = leaves_[static_cast<size_t>(begin)].node;
            return;
        }
        btScalar means[3];
        const int axis = split_axis(begin, end, means);
        const int split = split_index(begin, end, axis, means[axis]);
        btQuantizedBvhNode& parent = m_quantizedContiguousNodes[node];
        for (int a = 0; a < 3; ++a) {
            unsigned short low = empty_min_[a], high = empty_max_[a];
            for (int i = begin; i < end; ++i) {
                low = std::min(low, leaves_[static_cast<size_t>(i)].merge_min[a]);
                high = std::max(high, leaves_[static_cast<size_t>(i)].merge_max[a]);
            }
            parent.m_quantizedAabbMin[a] = low;
            parent.m_quantizedAabbMax[a] = high;
        }
        parent.m_escapeIndexOrTriangleIndex = -(2 * count - 1);
        const int left = node + 1, right = node + 2 * (split - begin);
        const auto build_left = [&] { build_subtree(begin, split, left); };
        const auto build_right = [&] { build_subtree(split, end, right); };
        if (count < PARALLEL_LEAVES) {
            build_left();
            build_right();
            return;
        }
#if defined(VERDANTIA_TSAN)
        // ThreadSanitizer cannot see into oneTBB's pool; a plain thread lets it judge the two halves.
        std::thread other(build_right);
        build_left();
        other.join();
#else
        tbb::parallel_invoke(build_left, build_right);
#endif
    }

    // Bullet's subtree headers, in the order its depth-first build adds them: below every node whose subtree
    // is larger than a header's reach, one for each child that fits in one.
    void add_subtree_headers(int node) {
        if (subtree_size(node) * static_cast<int>(sizeof(btQuantizedBvhNode)) <= MAX_SUBTREE_SIZE_IN_BYTES) return;
        const int left = node + 1, right = left + subtree_size(left);
        add_subtree_headers(left);
        add_subtree_headers(right);
        updateSubtreeHeaders(left, right);
    }

    static constexpr int PARALLEL_LEAVES = 2048;  // smaller subtrees are built on the thread that reaches them

    std::vector<Leaf> leaves_;
    unsigned short empty_min_[3] = {0, 0, 0}, empty_max_[3] = {0, 0, 0};
};

}  // namespace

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
    // Without a bounding box of its own, Bullet finds it by six passes over every triangle through its
    // callbacks. One pass over the corners here gives the same box: the extremes of the vertices that some
    // triangle uses, with the shape's margin of 0.
    const glm::vec3 first = positions[static_cast<size_t>(shape->indices_.front())];
    glm::vec3 low = first, high = first;
    for (const int i : shape->indices_) {
        low = glm::min(low, positions[static_cast<size_t>(i)]);
        high = glm::max(high, positions[static_cast<size_t>(i)]);
    }
    shape->mesh_->setPremadeAabb(btVector3(low.x, low.y, low.z), btVector3(high.x, high.y, high.z));
    // Quantised AABB compression keeps the tree small; the shape is static, so the tree is built once, here.
    shape->mesh_shape_ = std::make_unique<btBvhTriangleMeshShape>(shape->mesh_.get(), true, false);
    auto tree = std::make_unique<RockTree>();
    tree->build(shape->vertices_, shape->indices_, shape->mesh_shape_->getLocalAabbMin(),
                shape->mesh_shape_->getLocalAabbMax());
    shape->mesh_shape_->setOptimizedBvh(tree.get());
    shape->tree_ = std::move(tree);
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
