#pragma once
// Handing a small value from one writer thread to one reader thread without a lock: a triple buffer.
// The writer fills its own slot and swaps it with the shared middle slot; the reader swaps the middle
// slot with its own whenever the writer has left something new there. Neither side ever waits, allocates
// or sees a half-written value, which is what an audio callback needs from the frame update.

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

namespace verdantia::engine {

template <typename T>
class SnapshotBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "a snapshot is copied byte for byte between threads");

public:
    explicit SnapshotBuffer(const T& initial = T{}) { slots_.fill(initial); }

    /// Writer thread only. Publishes `value`; the reader's next `read` returns it (or a later one).
    void write(const T& value) noexcept {
        slots_[write_slot_] = value;
        const uint32_t previous = middle_.exchange(write_slot_ | FRESH, std::memory_order_acq_rel);
        write_slot_ = previous & INDEX;
    }

    /// Reader thread only. The latest published value; the same one again while nothing new came.
    const T& read() noexcept {
        if (middle_.load(std::memory_order_relaxed) & FRESH) {
            const uint32_t previous = middle_.exchange(read_slot_, std::memory_order_acq_rel);
            read_slot_ = previous & INDEX;
        }
        return slots_[read_slot_];
    }

private:
    static constexpr uint32_t INDEX = 3;
    static constexpr uint32_t FRESH = 4;
    std::array<T, 3> slots_{};
    std::atomic<uint32_t> middle_{1};
    uint32_t write_slot_ = 0;  // owned by the writer
    uint32_t read_slot_ = 2;   // owned by the reader
};

}  // namespace verdantia::engine
