// Linked into every test program of a ThreadSanitizer build. The project's parallel loops run on plain
// threads there (sim/core/parallel.hpp) and the worker pool's tasks on threads of their own, so oneTBB
// is left only where a test or a library calls it directly (the thread-count arenas of the determinism
// tests). Its uninstrumented library hides its hand-overs from ThreadSanitizer, so whatever still runs
// through it stays on the calling thread.

#include <oneapi/tbb/global_control.h>

namespace {
const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
}  // namespace
