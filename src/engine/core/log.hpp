#pragma once
// Console lines. Each carries the bracketed tag of its subsystem in its text, e.g.
// log_info("[Diorama] Sim Tick: {:3d}ms", ms). Info goes to stdout, warnings and errors to stderr.

#include <string>
#include <utility>

#include <fmt/format.h>

namespace verdantia::engine {

enum class LogLevel { Info, Warning, Error };

/// Writes one line; safe from any thread. A sink set by `set_log_sink` sees every line as well.
void log_line(LogLevel level, const std::string& text);
/// Tests capture lines through this; pass an empty function to remove it.
void set_log_sink(void (*sink)(LogLevel, const std::string&));

template <typename... Args>
void log_info(fmt::format_string<Args...> f, Args&&... args) {
    log_line(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void log_warning(fmt::format_string<Args...> f, Args&&... args) {
    log_line(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void log_error(fmt::format_string<Args...> f, Args&&... args) {
    log_line(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace verdantia::engine
