/*
 * Hands out identities from one process-wide counter; uniqueness needs only the atomic increment.
 */
#include "engine/render/render_object_id.hpp"

#include <atomic>

namespace verdantia::engine {

uint64_t next_render_object_id() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace verdantia::engine
