#pragma once
// Identities of retained render objects.

#include <cstdint>

namespace verdantia::engine {

/// A process-unique identity for a new render object (1, 2, 3, ...), never reused: a renderer's GPU
/// cache keyed by it cannot mistake a new object for a freed one. Safe from any thread.
[[nodiscard]] uint64_t next_render_object_id();

}  // namespace verdantia::engine
