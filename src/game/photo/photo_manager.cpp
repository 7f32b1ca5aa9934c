/*
 * Turns a rendered picture into file bytes in memory, then writes them to the folder that the
 * platform facts lead to. The saves that pick their own folder share one writer, which finds a
 * free name and logs a refusal; the save to a chosen path replaces that file instead. Failures
 * come back as a result with a message and a code. The device tests build on each other, with the
 * headset test deciding first. Only the permission request changes the platform facts; the other
 * functions read them.
 */
#include "game/photo/photo_manager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string_view>
#include <system_error>

#include "engine/core/atomic_file.hpp"
#include "engine/core/log.hpp"
#include "engine/image/image_encoder.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;

// The lambda takes an unsigned char because `std::tolower` is undefined for negative values, which
// a plain char can hold for bytes outside ASCII.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Matches substrings with case, so `is_headset` lowers the model first, while permission names are
// compared as they stand.
bool contains_any(const std::string& text, std::span<const std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return text.find(p) != std::string::npos; });
}

// The gallery permission the app declares and asks for.
constexpr std::string_view GALLERY_PERMISSION = "android.permission.READ_MEDIA_IMAGES";

// A picture written, or the system's error number (or 1000 + the encoder's code) of what failed.
struct Written {
    fs::path path;
    int code = 0;
    std::string error;
};

// Makes `folder` with its parents and writes `bytes` under the first free of `name`, `name`_2, ...
Written write_new(const fs::path& folder, const std::string& name, std::span<const uint8_t> bytes) {
    Written w;
    // A photograph's write killed on the way left its temporary file here.
    engine::remove_stale_temporary_files(folder);
    // The path returned may carry a suffix that `name` lacks, so callers report `w.path` and take
    // an empty one as the sign of failure.
    w.path = engine::write_new_file_atomically(folder / name, bytes, &w.error, &w.code);
    // A failure must not carry code 0, which stands for success in the result; without a system
    // number it counts as a general I/O error.
    if (w.path.empty() && w.code == 0) w.code = EIO;
    if (w.path.empty())
        engine::log_warning("[PhotoManager] cannot write a photograph into {}: {}", folder.string(), w.error);
    return w;
}

fs::path pictures_or_storage(const engine::PlatformInfo& p) {
    return p.pictures_dir.empty() ? p.storage_root / "Pictures" : p.pictures_dir;
}

PhotoSaveResult failed(std::string message, int code) {
    PhotoSaveResult r;
    r.message = std::move(message);
    r.code = code;
    return r;
}

}  // namespace

bool PhotoManager::is_headset(const engine::PlatformInfo& p) {
    if (p.has_build_tag("quest")) return true;
    static constexpr std::array<std::string_view, 5> NAMES = {"quest", "oculus", "pacific", "hollywood", "eureka"};
    // A model "Quest 2" becomes "quest 2" and matches "quest".
    if (contains_any(lower(p.device_model), NAMES)) return true;
    // XR alone is not enough: a Windows machine with XR running passes this test as no headset and
    // can still count as a desktop.
    return p.os_name == "Android" && p.xr_initialized;
}

bool PhotoManager::is_mobile(const engine::PlatformInfo& p) {
    if (is_headset(p)) return false;
    // The "mobile" tag yields to the desktop test: with the system "Linux" and that tag alone the
    // answer is false, since `is_pc` claims the name.
    return p.os_name == "Android" || p.has_build_tag("android") || (p.has_build_tag("mobile") && !is_pc(p));
}

bool PhotoManager::is_pc(const engine::PlatformInfo& p) {
    if (is_headset(p)) return false;
    static constexpr std::array<std::string_view, 7> SYSTEMS = {"Windows", "macOS",   "Linux", "FreeBSD",
                                                                "NetBSD",  "OpenBSD", "BSD"};
    return std::find(SYSTEMS.begin(), SYSTEMS.end(), p.os_name) != SYSTEMS.end() || p.has_build_tag("pc");
}

std::tm PhotoManager::local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // Fills the caller's own struct, where `localtime` would share one static buffer between
    // threads.
    localtime_r(&now, &t);
    return t;
}

std::string PhotoManager::get_timestamp(const PhotoClock& clock) {
    // An empty clock falls back to the system's time instead of being called, which would throw.
    const std::tm t = clock ? clock() : local_now();
    // `tm_year` counts from 1900 and `tm_mon` from 0: year 124, month 2, day 5 at 14:07:09 gives
    // "20240305_140709". Two photographs within one second get the same stamp, and `write_new`
    // then keeps them apart.
    return fmt::format("{:04d}{:02d}{:02d}_{:02d}{:02d}{:02d}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                       t.tm_min, t.tm_sec);
}

std::string PhotoManager::file_name(const PhotoClock& clock) {
    return "Verdantia_" + get_timestamp(clock) + ".png";
}

bool PhotoManager::check_mobile_permission_needed(const engine::PlatformInfo& p) {
    if (p.os_name != "Android") return false;
    static constexpr std::array<std::string_view, 3> GALLERY = {"WRITE_EXTERNAL_STORAGE", "READ_MEDIA_IMAGES",
                                                                "READ_MEDIA_VISUAL_USER_SELECTED"};
    // An empty list of grants gives true, so permission is needed. Matching parts of names lets
    // the full "android.permission." form count.
    return std::none_of(p.granted_permissions.begin(), p.granted_permissions.end(),
                        [](const std::string& name) { return contains_any(name, GALLERY); });
}

bool PhotoManager::request_mobile_permission(engine::PlatformInfo& p) {
    if (p.os_name != "Android") return true;
    if (!p.grants_permission_requests) return false;
    // Added only while no gallery permission is listed, so repeated requests leave no duplicates.
    if (check_mobile_permission_needed(p)) p.granted_permissions.emplace_back(GALLERY_PERMISSION);
    return true;
}

PhotoSaveResult PhotoManager::save_headset(const engine::Image& image, const engine::PlatformInfo& p,
                                           const std::string& name) {
    // Encoded once, before any folder is touched; both writes below use the same bytes. An encoder
    // code of 3 is reported as 1003.
    const engine::EncodedImage png = engine::encode_png(image);
    if (!png.ok())
        return failed(fmt::format("Failed to save to Quest Gallery (Error {})", ENCODER_ERROR_BASE + png.error),
                      ENCODER_ERROR_BASE + png.error);
    const fs::path gallery = p.storage_root / "Oculus" / "Screenshots";
    const fs::path fallback = pictures_or_storage(p) / "Verdantia";
    PhotoSaveResult r;
    const Written first = write_new(gallery, name, png.bytes);
    if (first.path.empty()) {
        // The screenshot folder refused it: the pictures folder alone, and the toast says so.
        const Written second = write_new(fallback, name, png.bytes);
        // The code reported is that of the second attempt; the first one's is only in the log.
        if (second.path.empty())
            return failed(fmt::format("Failed to save to Quest Gallery (Error {})", second.code), second.code);
        r.success = true;
        r.path = second.path.string();
        r.message = "Saved to Pictures/Verdantia";
        return r;
    }
    r.success = true;
    r.path = first.path.string();
    r.message = "Saved to Quest 2 Gallery";
    // The copy is a bonus: its failure is logged but leaves the save a success. Each folder finds
    // its own free name, so the copy's may differ from the first file's.
    if (const Written copy = write_new(fallback, name, png.bytes); !copy.path.empty()) r.copies.push_back(copy.path);
    return r;
}

PhotoSaveResult PhotoManager::save_mobile(const engine::Image& image, const engine::PlatformInfo& p,
                                          const std::string& name) {
    const engine::EncodedImage png = engine::encode_png(image);
    if (!png.ok())
        return failed(fmt::format("Failed to save to Gallery (Error {})", ENCODER_ERROR_BASE + png.error),
                      ENCODER_ERROR_BASE + png.error);
    const Written main = write_new(pictures_or_storage(p) / "Verdantia", name, png.bytes);
    // Without the main file no copy is tried.
    if (main.path.empty()) return failed(fmt::format("Failed to save to Gallery (Error {})", main.code), main.code);
    PhotoSaveResult r;
    r.success = true;
    r.path = main.path.string();
    r.message = "Saved to Phone Gallery";
    // The camera roll only where it exists already: it is never made.
    std::error_code ec;
    // An empty `dcim_dir` would make "Camera" relative to the working directory, hence the first
    // test. With `ec` a missing or unreadable folder gives false instead of an exception.
    if (!p.dcim_dir.empty() && fs::is_directory(p.dcim_dir / "Camera", ec)) {
        if (const Written copy = write_new(p.dcim_dir / "Camera", name, png.bytes); !copy.path.empty())
            r.copies.push_back(copy.path);
    }
    return r;
}

PhotoSaveResult PhotoManager::save_pc_direct(const engine::Image& image, const engine::PlatformInfo& p,
                                             const std::string& name) {
    const engine::EncodedImage png = engine::encode_png(image);
    if (!png.ok())
        return failed(fmt::format("Failed to save file (Error {})", ENCODER_ERROR_BASE + png.error),
                      ENCODER_ERROR_BASE + png.error);
    // The first folder that is set decides, without a look at the disk; a failed write does not
    // move on to the next.
    const fs::path base = !p.pictures_dir.empty()  ? p.pictures_dir
                          : !p.desktop_dir.empty() ? p.desktop_dir
                                                   : p.user_data_dir / "Pictures";
    const Written w = write_new(base / "Verdantia", name, png.bytes);
    if (w.path.empty()) return failed(fmt::format("Failed to save file (Error {})", w.code), w.code);
    PhotoSaveResult r;
    r.success = true;
    r.path = w.path.string();
    // Taken from the written path, so the toast shows a suffix such as "_2" when the name was
    // taken.
    r.message = "Saved: " + w.path.filename().string();
    return r;
}

PhotoSaveResult PhotoManager::save_pc_to(const engine::Image& image, const fs::path& chosen) {
    // The extension keeps its dot: "Photo.JPG" gives ".jpg" and JPEG, while "photo" gives an empty
    // text and PNG.
    const std::string ext = lower(chosen.extension().string());
    const engine::EncodedImage encoded =
        ext == ".jpg" || ext == ".jpeg" ? engine::encode_jpeg(image) : engine::encode_png(image);
    PhotoSaveResult r;
    r.path = chosen.string();
    if (!encoded.ok()) {
        r.code = ENCODER_ERROR_BASE + encoded.error;
    } else {
        std::string error;
        // Atomic, and over a file of that name: the player chose it, and the dialog asked before replacing.
        if (engine::AtomicFile file(chosen); file.write(encoded.bytes) && file.commit()) {
            r.success = true;
            r.message = "Saved: " + chosen.filename().string();
            return r;
        } else {
            r.code = file.error_number() ? file.error_number() : EIO;
            engine::log_warning("[PhotoManager] cannot write {}: {}", chosen.string(), file.error());
        }
    }
    r.message = fmt::format("Failed to save file (Error {})", r.code);
    return r;
}

fs::path PhotoManager::pc_start_folder(const engine::PlatformInfo& p) {
    std::error_code ec;
    // Only the pictures folder is checked on disk; the desktop folder is returned as reported,
    // even when empty.
    if (!p.pictures_dir.empty() && fs::is_directory(p.pictures_dir, ec)) return p.pictures_dir;
    return p.desktop_dir;
}

}  // namespace verdantia::game
