#pragma once
// Where a photograph goes: which device the game runs on, the gallery permission of a phone, the file
// name from the date and time, and writing the picture into a headset's screenshot folder, a phone's
// gallery or a desktop's pictures. Functions of the class only, without state; each takes the platform
// facts it reads, so that every device is testable here. The saves encode and write synchronously: the
// caller runs them on a worker task.

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/image/image.hpp"
#include "engine/platform/platform.hpp"

namespace verdantia::game {

/// What a save did. `code` fills the failure messages: the system's error number of the step that failed,
/// or 1000 plus the encoder's own code; 0 on success.
struct PhotoSaveResult {
    bool success = false;
    std::string path;     // the file the result is about; empty on failure
    std::string message;  // what the toast says
    int code = 0;
    std::vector<std::filesystem::path> copies;  // second copies written beside it
};

/// The local date and time of now, as broken-down fields.
using PhotoClock = std::function<std::tm()>;

class PhotoManager {
public:
    /// Codes of an encoder's failure start here.
    static constexpr int ENCODER_ERROR_BASE = 1000;

    /// A standalone headset: the build's tag "quest", a headset model or codename in the device model, or
    /// Android with OpenXR initialised.
    [[nodiscard]] static bool is_headset(const engine::PlatformInfo& p);
    /// A phone or tablet, never a headset.
    [[nodiscard]] static bool is_mobile(const engine::PlatformInfo& p);
    /// A desktop computer, never a headset.
    [[nodiscard]] static bool is_pc(const engine::PlatformInfo& p);

    /// The system's local time.
    [[nodiscard]] static std::tm local_now();
    /// "YYYYMMDD_HHMMSS" of `clock`'s time.
    [[nodiscard]] static std::string get_timestamp(const PhotoClock& clock = local_now);
    /// "Verdantia_<timestamp>.png".
    [[nodiscard]] static std::string file_name(const PhotoClock& clock = local_now);

    /// True on Android while no gallery permission (a name containing WRITE_EXTERNAL_STORAGE,
    /// READ_MEDIA_IMAGES or READ_MEDIA_VISUAL_USER_SELECTED) is granted; false elsewhere.
    [[nodiscard]] static bool check_mobile_permission_needed(const engine::PlatformInfo& p);
    /// Asks the system for the app's declared permissions and returns its answer; a granted request adds
    /// the gallery permission to `p`. True where the system has no runtime permissions.
    [[nodiscard]] static bool request_mobile_permission(engine::PlatformInfo& p);

    /// The headset's screenshot folder (storage root/Oculus/Screenshots), with a copy in the pictures
    /// folder's "Verdantia"; when the screenshot folder cannot be written, that folder alone.
    [[nodiscard]] static PhotoSaveResult save_headset(const engine::Image& image, const engine::PlatformInfo& p,
                                                      const std::string& name);
    /// The phone's pictures folder's "Verdantia" (storage root/Pictures/Verdantia when the system reports
    /// no pictures folder), with a copy in DCIM/Camera when that folder exists.
    [[nodiscard]] static PhotoSaveResult save_mobile(const engine::Image& image, const engine::PlatformInfo& p,
                                                     const std::string& name);
    /// A desktop without a save dialog: the pictures folder's "Verdantia" (or the desktop's, or the data
    /// folder's, when the system reports no pictures folder), "Saved: NAME".
    [[nodiscard]] static PhotoSaveResult save_pc_direct(const engine::Image& image, const engine::PlatformInfo& p,
                                                        const std::string& name);
    /// The file the player chose in the save dialog, replaced if it exists (the dialog asked): JPEG for
    /// the extension jpg or jpeg in any case, PNG for every other and none, under exactly that name.
    [[nodiscard]] static PhotoSaveResult save_pc_to(const engine::Image& image, const std::filesystem::path& chosen);
    /// Where the save dialog opens: the pictures folder, else the desktop folder, else none (empty).
    [[nodiscard]] static std::filesystem::path pc_start_folder(const engine::PlatformInfo& p);
};

}  // namespace verdantia::game
