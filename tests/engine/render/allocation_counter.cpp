/*
 * Replaces the global operator new and delete so that allocations can be counted per thread. The
 * throwing forms go through two helpers and the nothrow forms count for themselves; each adds to a
 * thread-local total while that thread's flag is on. AllocationCounter resets the total and
 * switches the flag, so its state belongs to the thread and not to the object.
 */
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local uint64_t allocations = 0;

void* allocate(std::size_t size) {
    if (counting) ++allocations;
    // malloc may return null for a size of 0, but operator new must return a usable pointer, so at
    // least one byte is requested.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// The size is rounded up past the next multiple: with an alignment of 64, 100 becomes 128, 0
// becomes 64, and 128 becomes 192.
void* allocate_aligned(std::size_t size, std::align_val_t align) {
    if (counting) ++allocations;
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a non-zero multiple of the alignment.
    if (void* p = std::aligned_alloc(a, (size + a) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
// Memory from malloc and from aligned_alloc is released by the same free, so every form of delete
// here has the same body.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace verdantia::engine::test {

// A second counter on the same thread would reset the first one's total, and its end would stop
// the counting for both.
AllocationCounter::AllocationCounter() {
    allocations = 0;
    counting = true;
}
AllocationCounter::~AllocationCounter() {
    counting = false;
}
uint64_t AllocationCounter::count() const {
    return allocations;
}

}  // namespace verdantia::engine::test
