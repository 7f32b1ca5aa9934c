/*
 * Builds a record of device traits and folders, and keeps one shared copy for the program.
 * make_platform fills a record from the device kind, SDL and GLib without storing it; set_platform
 * puts a record in the shared copy, which platform() hands out by reference. Until then platform()
 * gives a default-constructed record.
 */
#include "engine/platform/platform.hpp"

#include <SDL2/SDL.h>
#include <glib.h>

#include <mutex>

#include "engine/core/log.hpp"

namespace verdantia::engine {
namespace {

std::mutex g_platform_mutex;
PlatformInfo g_platform;

std::filesystem::path default_data_dir() {
    char* pref = SDL_GetPrefPath("Verdantia", "verdantia");
    if (!pref) {
        log_warning("[Platform] SDL_GetPrefPath: {}", SDL_GetError());
        return std::filesystem::path(g_get_user_data_dir()) / "verdantia";
    }
    std::filesystem::path p(pref);
    // The path has its own copy by now, and SDL leaves freeing the string to the caller.
    SDL_free(pref);
    return p;
}

std::filesystem::path default_pictures_dir() {
    // GLib returns null when no pictures folder is configured; it owns the string, so nothing is
    // freed here.
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return dir;
    return std::filesystem::path(g_get_home_dir()) / "Pictures";
}

// GLib reports the home folder itself when no desktop folder is configured: that is no desktop folder.
std::filesystem::path default_desktop_dir() {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    if (!dir || std::filesystem::path(dir) == std::filesystem::path(g_get_home_dir())) return {};
    return dir;
}

}  // namespace

PlatformInfo make_platform(DeviceKind device, const std::filesystem::path& data_dir) {
    PlatformInfo info;
    info.device = device;
    switch (device) {
        case DeviceKind::Desktop:
            info.os_name = SDL_GetPlatform();
            if (info.os_name == "Mac OS X") info.os_name = "macOS";
            info.build_tags = {"pc"};
            break;
        case DeviceKind::Phone:
            info.os_name = "Android";
            info.device_model = "Phone";
            info.has_touch_screen = true;
            info.build_tags = {"mobile"};
            break;
        case DeviceKind::Headset:
            info.os_name = "Android";
            info.device_model = "Quest 3";
            info.build_tags = {"mobile", "openxr"};
            break;
    }
    if (data_dir.empty()) {
        info.user_data_dir = default_data_dir();
    } else {
        // With an error code the call reports failure instead of throwing; the folder is then
        // logged and still becomes the data folder.
        std::error_code ec;
        std::filesystem::create_directories(data_dir, ec);
        if (ec) log_warning("[Platform] cannot create data folder {}: {}", data_dir.string(), ec.message());
        info.user_data_dir = data_dir;
    }
    if (device == DeviceKind::Desktop) {
        info.pictures_dir = default_pictures_dir();
        info.desktop_dir = default_desktop_dir();
    } else {
        // This sets the desktop and DCIM paths too, so the clearing must come after it. A phone
        // with data folder /data gets /data/storage/Pictures and /data/storage/DCIM but no desktop
        // folder; a headset has no DCIM either.
        use_storage_dir(info, info.user_data_dir / "storage");
        if (device == DeviceKind::Headset) info.dcim_dir.clear();
        info.desktop_dir.clear();
    }
    return info;
}

void use_storage_dir(PlatformInfo& info, const std::filesystem::path& dir) {
    info.pictures_dir = dir / "Pictures";
    info.desktop_dir = dir / "Desktop";
    info.dcim_dir = dir / "DCIM";
    info.storage_root = dir;
}

const PlatformInfo& platform() {
    std::lock_guard lock(g_platform_mutex);
    return g_platform;
}

// Replaces the whole record; nothing is merged from the earlier one.
void set_platform(PlatformInfo info) {
    std::lock_guard lock(g_platform_mutex);
    g_platform = std::move(info);
}

}  // namespace verdantia::engine
