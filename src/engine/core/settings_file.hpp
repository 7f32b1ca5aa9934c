#pragma once
// Small settings files the program keeps in its data folder: sections of `key=value` lines read and
// written through GLib's `GKeyFile`, so comments, the order of lines and the sections and keys this
// program does not know are kept on every rewrite. Files are read as `read_file_prefix` reads them (a
// regular file only, never a pipe or a folder, never more than `MAX_SETTINGS_BYTES`) and written with
// `write_file_atomically`.
//
// A file that exists but cannot be read or parsed is never overwritten: a rewrite would lose whatever
// else it holds. Main thread only (no locking of its own).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace verdantia::engine {

/// A settings file larger than this is taken as not this program's and left alone.
inline constexpr size_t MAX_SETTINGS_BYTES = 64 * 1024;

enum class SettingsStatus {
    Missing,     // no file: a new one may be written
    Read,        // read and parsed
    Unreadable,  // there, but not a regular file, unreadable, too large or not a settings file
};

/// One value looked up in a settings file.
template <typename T>
struct SettingLookup {
    SettingsStatus status = SettingsStatus::Missing;
    std::optional<T> value;  // the key's value; none if missing, or not of the type asked for
    std::string reason;      // why the file is `Unreadable`, otherwise empty
};

/// The boolean `key` in `section` of the file at `path` ("true" or "false", as GLib writes them).
[[nodiscard]] SettingLookup<bool> read_bool_setting(const std::filesystem::path& path, std::string_view section,
                                                    std::string_view key);
/// The whole number `key` in `section`.
[[nodiscard]] SettingLookup<int> read_int_setting(const std::filesystem::path& path, std::string_view section,
                                                  std::string_view key);

/// Sets `key` in `section` and writes the file back, everything else in it kept; a missing file (and
/// missing folders) are made. False, with the reason in `reason` (when given), when the file exists but
/// is `Unreadable` (then it is not touched) or when the write fails (then it is as it was).
[[nodiscard]] bool write_bool_setting(const std::filesystem::path& path, std::string_view section, std::string_view key,
                                      bool value, std::string* reason = nullptr);
[[nodiscard]] bool write_int_setting(const std::filesystem::path& path, std::string_view section, std::string_view key,
                                     int value, std::string* reason = nullptr);

}  // namespace verdantia::engine
