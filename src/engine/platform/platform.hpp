#pragma once
// Platform facts: which device the game runs on and where its per-user data lives. One injectable
// object, so that phone, headset and desktop behaviour are all testable on this machine.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace verdantia::engine {

enum class DeviceKind { Desktop, Phone, Headset };

struct PlatformInfo {
    std::string os_name = "Linux";   // "Linux", "Windows", "macOS", "Android", "iOS"
    std::string device_model;        // e.g. "Quest 3" on a headset; empty on a desktop
    DeviceKind device = DeviceKind::Desktop;
    bool has_touch_screen = false;
    bool headless = false;           // no display: SDL's offscreen driver
    std::filesystem::path user_data_dir;  // per-user data folder ("display_settings.cfg", "save_slot.dat")
    std::filesystem::path pictures_dir;   // the user's pictures folder; empty when the system reports none
    std::filesystem::path desktop_dir;    // the user's desktop folder; empty when the system reports none
    std::filesystem::path dcim_dir;       // a phone's camera folder ("DCIM"); empty when the system reports none
    std::filesystem::path storage_root;   // a phone's or headset's shared storage ("/sdcard"); empty elsewhere
    /// What the build was made for: "pc" on a desktop; "mobile" on a phone or tablet; "mobile" and
    /// "openxr" on a standalone headset. Photographs also read "android" and "quest" where a build carries them.
    std::vector<std::string> build_tags;
    /// Runtime permissions granted to the app (fully qualified Android names on a phone).
    std::vector<std::string> granted_permissions;
    /// What the system answers when the app requests its permissions: a simulated phone's player says yes.
    bool grants_permission_requests = true;
    bool xr_initialized = false;          // an OpenXR session was started at startup

    [[nodiscard]] bool has_build_tag(std::string_view tag) const {
        return std::find(build_tags.begin(), build_tags.end(), tag) != build_tags.end();
    }

    /// A phone or tablet build: the platform reports itself as Android or iOS.
    [[nodiscard]] bool is_mobile_os() const { return os_name == "Android" || os_name == "iOS"; }
    /// A desktop operating system: Windows, macOS or Linux.
    [[nodiscard]] bool is_desktop_os() const {
        return os_name == "Linux" || os_name == "Windows" || os_name == "macOS";
    }
    /// Phones and tablets: a mobile OS, or a touch screen on something that is not a desktop OS.
    [[nodiscard]] bool is_phone_or_tablet() const { return is_mobile_os() || (has_touch_screen && !is_desktop_os()); }
    [[nodiscard]] bool is_headset() const { return device == DeviceKind::Headset; }
};

/// Facts of this machine behaving as `device`: a phone reports Android with a touch screen and the build
/// tags "android" and "mobile", a headset reports Android on a standalone headset model with the tag
/// "android", a desktop reports this machine's OS and the tag "pc". Folders come from SDL and GLib unless
/// `data_dir` is given; a simulated phone or headset keeps its shared storage in the data folder's
/// "storage" (Pictures and, on a phone, DCIM inside it), and holds no permission at first.
[[nodiscard]] PlatformInfo make_platform(DeviceKind device, const std::filesystem::path& data_dir = {});

/// Puts the system's folders under `dir`, as `--storage-dir` does: Pictures, Desktop and DCIM are
/// dir/Pictures, dir/Desktop and dir/DCIM, and a phone's or headset's storage root is dir itself.
void use_storage_dir(PlatformInfo& info, const std::filesystem::path& dir);

/// The facts in force for the whole program. Set once at startup (and by tests).
[[nodiscard]] const PlatformInfo& platform();
void set_platform(PlatformInfo info);

}  // namespace verdantia::engine
