/*
 * Turns a resource name into a linked program: `get` looks in its cache, loads the vertex and
 * fragment sources and hands both texts to `ShaderProgram::build`. Loading is recursive: each
 * `#include` line is replaced by the expanded text of the file it names, and a failure at any
 * depth fails the whole source. One file counter runs through the recursion, while depth is
 * counted along each branch.
 */
#include "engine/render/shader_library.hpp"

#include <fstream>
#include <sstream>

#include "engine/core/log.hpp"

namespace verdantia::engine {
namespace {

constexpr int MAX_INCLUDE_DEPTH = 8;
// Bounds of one source with its includes resolved. Each level of includes can repeat a file many times, so a
// small folder could otherwise expand into gigabytes; our largest shader reads 5 files, some 15 KB.
constexpr int MAX_FILES_READ = 256;
constexpr std::streamoff MAX_SOURCE_BYTES = 1 << 20;

// Without slashes or a leading dot a name cannot climb out of the folder: "../a.glsl" fails on its
// first character, "a/b.glsl" on the slash.
bool is_file_name(const std::string& file) {
    if (file.empty() || file.size() > 96 || file[0] == '.') return false;
    for (char c : file) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool ShaderLibrary::is_resource_name(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

std::optional<std::string> ShaderLibrary::load_source(const std::string& file) const {
    int files_read = 0;
    return load_source(file, 0, files_read);
}

std::optional<std::string> ShaderLibrary::load_source(const std::string& file, int depth, int& files_read) const {
    if (!is_file_name(file)) {
        log_error("[Render] shader file name \"{}\" refused: plain file names in the shader folder only", file);
        return std::nullopt;
    }
    // The outermost file has depth 0, so a file that includes itself is read at depths 0 to 8 and
    // refused at 9.
    if (depth > MAX_INCLUDE_DEPTH) {
        log_error("[Render] shader includes nest deeper than {} at \"{}\"", MAX_INCLUDE_DEPTH, file);
        return std::nullopt;
    }
    if (++files_read > MAX_FILES_READ) {
        log_error("[Render] shader includes read more than {} files at \"{}\"", MAX_FILES_READ, file);
        return std::nullopt;
    }
    const std::filesystem::path path = dir_ / file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log_error("[Render] cannot read shader file {}", path.string());
        return std::nullopt;
    }
    std::ostringstream out;
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 8, "#include") == 0) {
            const size_t open = line.find('"', start);
            // A missing opening quote carries over into `close`, so the one test below catches
            // either quote missing.
            const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close == std::string::npos) {
                log_error("[Render] {}:{}: malformed #include", path.string(), line_number);
                return std::nullopt;
            }
            auto included = load_source(line.substr(open + 1, close - open - 1), depth + 1, files_read);
            if (!included) return std::nullopt;
            out << *included << "\n#line " << (line_number + 1) << "\n";
        } else {
            out << line << '\n';
        }
        // Tested after each line, so an expanded include counts in full towards the file that
        // pulled it in.
        if (out.tellp() > MAX_SOURCE_BYTES) {
            log_error("[Render] {}: source with its includes grows past {} bytes", path.string(), MAX_SOURCE_BYTES);
            return std::nullopt;
        }
    }
    // `getline` stops alike at the end of the file and on a read error; only `bad` tells a
    // truncated source from a whole one.
    if (in.bad()) {
        log_error("[Render] error reading shader file {}", path.string());
        return std::nullopt;
    }
    return out.str();
}

ShaderProgram* ShaderLibrary::get(const std::string& name) {
    auto it = programs_.find(name);
    if (it != programs_.end()) return it->second.get();
    std::unique_ptr<ShaderProgram> program;
    if (!is_resource_name(name)) {
        log_error("[Render] \"{}\" is not a shader resource name", name);
    } else {
        auto vs = load_source(name + ".vert");
        auto fs = vs ? load_source(name + ".frag") : std::nullopt;
        if (vs && fs) program = ShaderProgram::build(name, *vs, *fs);
        if (!program) log_error("[Render] shader resource \"{}\" is unavailable", name);
    }
    ShaderProgram* raw = program.get();
    // A failure is stored too, as null, so later calls neither read the files nor log again. `raw`
    // is taken first because the move empties `program`.
    programs_.emplace(name, std::move(program));
    return raw;
}

}  // namespace verdantia::engine
