/*
 * Writes each line in one piece to stdout or stderr under a mutex and flushes it, then hands it to
 * an optional sink kept in an atomic pointer.
 */
#include "engine/core/log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace verdantia::engine {
namespace {
std::mutex g_log_mutex;
std::atomic<void (*)(LogLevel, const std::string&)> g_sink{nullptr};
}  // namespace

void log_line(LogLevel level, const std::string& text) {
    {
        std::lock_guard lock(g_log_mutex);
        std::FILE* out = level == LogLevel::Info ? stdout : stderr;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
    // Runs after the lock is released, so calls to the sink from several threads may overlap.
    if (auto sink = g_sink.load()) sink(level, text);
}

void set_log_sink(void (*sink)(LogLevel, const std::string&)) { g_sink.store(sink); }

}  // namespace verdantia::engine
