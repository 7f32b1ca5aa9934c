// Fuzz target: the command line. The bytes are split at NUL bytes into arguments after the program
// name; the parser must never exit the process or throw past its caller.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = {"verdantia"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() && args.size() < 64) args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    const verdantia::app::CommandLineResult r =
        verdantia::app::parse_command_line(static_cast<int>(args.size()), argv.data());
    // A refusal is one line; an accepted line keeps every value in its range.
    if (r.exit_code == 2 && (r.error.empty() || r.error.find('\n') != r.error.size() - 1)) __builtin_trap();
    if (!r.done()) {
        const auto& o = r.options;
        if (o.frames && (*o.frames < 0 || *o.frames > verdantia::app::MAX_FRAMES)) __builtin_trap();
        if (o.threads && (*o.threads < 1 || *o.threads > verdantia::app::MAX_THREADS)) __builtin_trap();
        if (o.ui_sheet && o.ui_sheet->empty()) __builtin_trap();
        if (o.width && (*o.width < verdantia::app::MIN_SIDE || *o.width > verdantia::app::MAX_SIDE)) __builtin_trap();
    }
    return 0;
}
