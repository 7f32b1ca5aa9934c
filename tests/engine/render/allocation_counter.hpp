#pragma once
// Counts heap allocations made through operator new on the calling thread while counting is on.
// The render test program replaces the global operator new and delete (allocation_counter.cpp) to
// do so; other threads (the GL driver's) are never counted. The driver's C code allocates with
// malloc, which this does not see, so a count measures this program's own C++ code.

#include <cstdint>

namespace verdantia::engine::test {

class AllocationCounter {
public:
    AllocationCounter();   // starts counting on this thread from zero
    ~AllocationCounter();  // stops
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    [[nodiscard]] uint64_t count() const;
};

}  // namespace verdantia::engine::test
