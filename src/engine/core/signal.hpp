#pragma once
// Events: `Signal<Args...>` members with past-tense or request names (`speed_changed`,
// `epoch_requested`). `connect` returns a scoped `Connection`; dropping it disconnects.
// Main-thread only: signals are not locked.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace verdantia::engine {

/// Owns one subscription. Move-only; disconnects on destruction or `disconnect()`.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(Connection&& o) noexcept : disconnect_(std::exchange(o.disconnect_, nullptr)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            disconnect();
            disconnect_ = std::exchange(o.disconnect_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() {
        if (disconnect_) std::exchange(disconnect_, nullptr)();
    }
    [[nodiscard]] bool connected() const { return static_cast<bool>(disconnect_); }

private:
    std::function<void()> disconnect_;
};

template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    /// Subscribes `slot`. The connection may outlive the signal; it then does nothing.
    [[nodiscard]] Connection connect(Slot slot) {
        const int id = next_id_++;
        if (!slots_) slots_ = std::make_shared<std::vector<Entry>>();
        slots_->push_back({id, std::make_shared<Slot>(std::move(slot))});
        std::weak_ptr<std::vector<Entry>> weak = slots_;
        return Connection([weak, id] {
            if (auto s = weak.lock()) std::erase_if(*s, [id](const Entry& e) { return e.id == id; });
        });
    }

    /// Calls every slot in connection order. Slots connected or disconnected during the call take
    /// effect from the next one.
    void emit(Args... args) const {
        if (!slots_ || slots_->empty()) return;
        const std::vector<Entry> snapshot = *slots_;
        for (const Entry& e : snapshot) (*e.slot)(args...);
    }

    [[nodiscard]] size_t connection_count() const { return slots_ ? slots_->size() : 0; }

private:
    struct Entry {
        int id;
        std::shared_ptr<Slot> slot;
    };
    // Made by the first `connect`: most signals of a control (`resized`, `focus_entered`, ...) never get a
    // subscriber, and a bar rebuilt on every press makes and frees them by the dozen.
    std::shared_ptr<std::vector<Entry>> slots_;
    int next_id_ = 0;
};

}  // namespace verdantia::engine
