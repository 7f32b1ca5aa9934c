#pragma once
// Reading the start of a file the program did not write itself (a save slot, a script): only regular
// files are read, so a pipe, a device or a folder put in the file's place is refused without blocking,
// and never more than the caller asks for.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace verdantia::engine {

enum class ReadStatus { Read, Missing, Failed };

/// Reads at most `max_bytes` from the start of the regular file at `path` into `bytes`, which then holds
/// what was read (fewer bytes when the file is shorter). `Missing` when no file is there; `Failed`, with
/// the reason in `error` (when given), when it is not a regular file or cannot be opened or read.
[[nodiscard]] ReadStatus read_file_prefix(const std::filesystem::path& path, size_t max_bytes,
                                          std::vector<uint8_t>& bytes, std::string* error = nullptr);

}  // namespace verdantia::engine
