// Linked into every test program of a ThreadSanitizer build: oneTBB's parallel loops run on the calling
// thread, because the uninstrumented oneTBB library hides its hand-overs from ThreadSanitizer.

#include <oneapi/tbb/global_control.h>

namespace {
const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
}  // namespace
