/*
 * Reads and writes single values by parsing the whole file into a `GKeyFile` on each call; nothing
 * is cached, so a call sees what is on disk at that moment. A read picks one value out of the
 * parsed file. A write changes one value in it, turns the whole back into text and replaces the
 * file atomically. The load status steers both: only `Read` can give a value, and `Unreadable`
 * stops a write before anything is changed.
 */
#include "engine/core/settings_file.hpp"

#include <glib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/atomic_file.hpp"
#include "engine/core/read_file.hpp"

namespace verdantia::engine {
namespace {

struct KeyFileFree {
    void operator()(GKeyFile* f) const { g_key_file_free(f); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// `file` holds a key file whatever the status, so a store can fill the empty one that comes with
// `Missing`.
struct Loaded {
    SettingsStatus status = SettingsStatus::Missing;
    KeyFile file;
    std::string reason;
};

// The file at `path`, parsed with its comments; an empty key file when there is none.
Loaded load(const std::filesystem::path& path) {
    Loaded out;
    out.file.reset(g_key_file_new());
    std::vector<uint8_t> bytes;
    std::string error;
    // One byte more than the limit is asked for, to tell a full-sized file from one too large:
    // 65536 bytes pass, while 65537 are refused below.
    switch (read_file_prefix(path, MAX_SETTINGS_BYTES + 1, bytes, &error)) {
        case ReadStatus::Missing:
            return out;
        case ReadStatus::Failed:
            out.status = SettingsStatus::Unreadable;
            out.reason = error;
            return out;
        case ReadStatus::Read:
            break;
    }
    if (bytes.size() > MAX_SETTINGS_BYTES) {
        out.status = SettingsStatus::Unreadable;
        out.reason = "larger than " + std::to_string(MAX_SETTINGS_BYTES) + " bytes";
        return out;
    }
    GError* gerror = nullptr;
    const auto* text = reinterpret_cast<const gchar*>(bytes.data());
    // The `data()` of an empty vector may be null, so an empty file is parsed from a literal
    // instead.
    if (!g_key_file_load_from_data(out.file.get(), bytes.empty() ? "" : text, bytes.size(),
                                   static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS), &gerror)) {
        out.status = SettingsStatus::Unreadable;
        out.reason = gerror ? gerror->message : "not a settings file";
        g_clear_error(&gerror);
        return out;
    }
    out.status = SettingsStatus::Read;
    return out;
}

// `get` reports a missing section, a missing key or a value of the wrong type through its
// `GError`. The status then stays `Read` with no value, which lets a caller tell an absent setting
// from an unreadable file.
template <typename T, typename Get>
SettingLookup<T> lookup(const std::filesystem::path& path, std::string_view section, std::string_view key, Get get) {
    Loaded l = load(path);
    SettingLookup<T> r{.status = l.status, .value = std::nullopt, .reason = std::move(l.reason)};
    if (l.status != SettingsStatus::Read) return r;
    // GLib takes null-terminated strings, which a `string_view` does not promise.
    const std::string s(section), k(key);
    GError* gerror = nullptr;
    const T v = get(l.file.get(), s.c_str(), k.c_str(), &gerror);
    if (gerror) {
        g_clear_error(&gerror);
        return r;
    }
    r.value = v;
    return r;
}

template <typename Set>
bool store(const std::filesystem::path& path, std::string_view section, std::string_view key, std::string* reason,
           Set set) {
    Loaded l = load(path);
    if (l.status == SettingsStatus::Unreadable) {
        if (reason) *reason = "the file is there but cannot be read (" + l.reason + "), so it is left as it is";
        return false;
    }
    const std::string s(section), k(key);
    set(l.file.get(), s.c_str(), k.c_str());
    gsize length = 0;
    gchar* data = g_key_file_to_data(l.file.get(), &length, nullptr);
    // Borrows `data` without copying, so `g_free` has to wait until the write is done.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data), data ? length : 0);
    std::string error;
    const bool ok = write_file_atomically(path, bytes, &error);
    g_free(data);
    if (!ok && reason) *reason = error;
    return ok;
}

}  // namespace

SettingLookup<bool> read_bool_setting(const std::filesystem::path& path, std::string_view section,
                                      std::string_view key) {
    return lookup<bool>(path, section, key, [](GKeyFile* f, const gchar* s, const gchar* k, GError** e) {
        return g_key_file_get_boolean(f, s, k, e) != FALSE;
    });
}

SettingLookup<int> read_int_setting(const std::filesystem::path& path, std::string_view section, std::string_view key) {
    // GLib also reports a number outside the range of `int` as an error, so such a value comes
    // back as none rather than cut down.
    return lookup<int>(path, section, key, [](GKeyFile* f, const gchar* s, const gchar* k, GError** e) {
        return static_cast<int>(g_key_file_get_integer(f, s, k, e));
    });
}

bool write_bool_setting(const std::filesystem::path& path, std::string_view section, std::string_view key, bool value,
                        std::string* reason) {
    return store(path, section, key, reason, [value](GKeyFile* f, const gchar* s, const gchar* k) {
        g_key_file_set_boolean(f, s, k, value ? TRUE : FALSE);
    });
}

bool write_int_setting(const std::filesystem::path& path, std::string_view section, std::string_view key, int value,
                       std::string* reason) {
    return store(path, section, key, reason,
                 [value](GKeyFile* f, const gchar* s, const gchar* k) { g_key_file_set_integer(f, s, k, value); });
}

}  // namespace verdantia::engine
