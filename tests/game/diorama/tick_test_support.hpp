#pragma once
// Shared pieces of the tests that drive the simulation loop: a tiny graph, a gate the tick work waits at
// so a test can act while a tick computes, and a bounded wait for the simulation thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/terrain/surface_graph.hpp"
#include "wait_until.hpp"

namespace verdantia::game::test {

/// A graph of one triangle: three nodes with every state array at its value at construction.
inline std::shared_ptr<sim::SurfaceGraph> triangle_graph() {
    sim::TriangleMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh.colors = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    mesh.indices = {0, 2, 1};
    auto g = std::make_shared<sim::SurfaceGraph>();
    g->init_from_mesh(mesh);
    return g;
}

/// The tick work arrives and waits until the test releases it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
    void arrive_and_wait() {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void wait_entered() {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

/// True once `pred` holds, false if it still does not by a generous deadline.
template <typename Pred>
bool eventually(Pred pred) {
    return test_support::wait_until(pred);
}

}  // namespace verdantia::game::test
