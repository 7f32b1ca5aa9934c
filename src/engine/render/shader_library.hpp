#pragma once
// Shader resources by name, loaded at run time from a folder: resource "rock" is rock.vert and
// rock.frag. A line `#include "file.glsl"` in either pulls in a file of the same folder.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/render/shader_program.hpp"

namespace verdantia::engine {

class ShaderLibrary {
public:
    explicit ShaderLibrary(std::filesystem::path dir) : dir_(std::move(dir)) {}

    /// The program of resource `name`, built on first use. Null when the name is not a resource
    /// name (lower-case letters, digits, underscores), a file is missing or the program does not
    /// build; the reason is logged the first time only. Owned by the library; valid while it lives.
    ShaderProgram* get(const std::string& name);

    /// Source text of `file` (a plain file name in the folder) with includes resolved, nested at
    /// most 8 deep, at most 256 files read and 1 MiB of text in all. Empty (logged) when a file cannot
    /// be read, the name leaves the folder or the text passes those bounds.
    [[nodiscard]] std::optional<std::string> load_source(const std::string& file) const;

    /// Lower-case letters, digits and underscores, 1 to 64 of them.
    [[nodiscard]] static bool is_resource_name(const std::string& name);

    [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

private:
    // `files_read` counts the files read so far for the outermost call, that one included.
    [[nodiscard]] std::optional<std::string> load_source(const std::string& file, int depth, int& files_read) const;

    std::filesystem::path dir_;
    std::unordered_map<std::string, std::unique_ptr<ShaderProgram>> programs_;  // null entries: failed
};

}  // namespace verdantia::engine
