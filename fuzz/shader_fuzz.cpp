// The shader library's source loading on arbitrary text, with no GL context: the input, split at NUL
// bytes, becomes the files of a fresh shader folder (main.vert, then the include files below), and
// main.vert is loaded with its includes resolved. A loaded source has every include line replaced. The
// first line of the input is also asked for as a file name: only a file of the folder may load.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/render/shader_library.hpp"

namespace {

constexpr std::array<const char*, 9> FILES = {"main.vert",    "common.glsl",   "mesh_vertex.glsl",
                                              "display.glsl", "lighting.glsl", "noise.glsl",
                                              "a.glsl",       "b.glsl",        "c.glsl"};

// This process's shader folder, removed at exit.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "verdantia-shader-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

bool has_include_line(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string_view::npos && line.substr(start).starts_with("#include")) return true;
        begin = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path& dir = folder();
    size_t begin = 0;
    for (size_t i = 0; i < FILES.size(); ++i) {
        const std::filesystem::path path = dir / FILES[i];
        if (begin > input.size()) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            continue;
        }
        size_t end = input.find('\0', begin);
        if (end == std::string_view::npos) end = input.size();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(input.data() + begin, static_cast<std::streamsize>(end - begin));
        begin = end + 1;
    }

    const verdantia::engine::ShaderLibrary library(dir);
    const auto source = library.load_source("main.vert");
    if (source && has_include_line(*source)) std::abort();

    const std::string name(input.substr(0, std::min(input.find_first_of(std::string_view("\n\0", 2)), input.size())));
    if (library.load_source(name)) {
        bool known = false;
        for (const char* file : FILES) known = known || name == file;
        if (!known) std::abort();
    }
    return 0;
}
