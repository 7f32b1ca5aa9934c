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
    std::filesystem::path pictures_dir;   // the user's pictures folder
    /// What the build was made for: "pc" on a desktop; "mobile" on a phone or tablet; "mobile" and
    /// "openxr" on a standalone headset.
    std::vector<std::string> build_tags;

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

/// Facts of this machine behaving as `device`: a phone reports Android with a touch screen, a headset
/// reports Android on a standalone headset model, a desktop reports this machine's OS. Folders come
/// from SDL and GLib unless `data_dir` is given.
[[nodiscard]] PlatformInfo make_platform(DeviceKind device, const std::filesystem::path& data_dir = {});

/// The facts in force for the whole program. Set once at startup (and by tests).
[[nodiscard]] const PlatformInfo& platform();
void set_platform(PlatformInfo info);

}  // namespace verdantia::engine
