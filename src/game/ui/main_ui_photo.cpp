// MainUI's photo mode: the overlay's layer, the shutter with the phone's permission, the capture of the
// next drawn frame without the interface, and the saves on a worker task with their toasts.

#include <fmt/format.h>

#include <cerrno>
#include <string>
#include <utility>

#include "engine/core/log.hpp"
#include "game/ui/main_ui.hpp"
#include "game/ui/photo_mode_overlay.hpp"

namespace verdantia::game {
namespace {

// The outcomes `wait_photo` reports that no save result carries.
const std::string NOT_GRANTED_TEXT = "Gallery access was not granted";
const std::string NOT_GRANTED_OUTCOME = "photo failed \"Gallery access was not granted\"";
const std::string NO_FRAME_OUTCOME = "photo failed \"the frame could not be read back\"";
const std::string CANCELED_OUTCOME = "photo canceled";

}  // namespace

void MainUI::_build_photo_layer() {
    photo_overlay = ui_.root().add<PhotoModeOverlay>();
    photo_mode_overlay = photo_overlay;
    photo_overlay->own(photo_overlay->shutter_pressed.connect([this] { (void)press_shutter(); }));
    photo_overlay->own(photo_overlay->exit_pressed.connect([this] { exit_photo_mode(); }));
}

std::string MainUI::photo_refusal() const {
    if (!photo_overlay) return "there is no photo overlay";
    if (home_menu && home_menu->is_visible_in_tree()) return "the home menu is up";
    if (loading_overlay && loading_overlay->is_visible_in_tree()) return "the loading screen is up";
    if (engine::ui::Button* b = btn_photo(); b && b->is_disabled()) return "the photo button is locked";
    return {};
}

MainUI::ShutterOutcome MainUI::press_shutter() {
    if (!is_in_photo_mode || !photo_overlay) return ShutterOutcome::NotInPhotoMode;
    if (capture_pending_ || permission_asked_) {
        engine::log_info("[MainUI] shutter ignored: {}", capture_pending_ ? "a picture is being taken"
                                                                          : "the gallery permission is being asked");
        return ShutterOutcome::Busy;
    }
    if (PhotoManager::is_mobile(photo_platform) && PhotoManager::check_mobile_permission_needed(photo_platform)) {
        // The answer is awaited: the picture is taken only once the system has granted the permission.
        permission_asked_ = true;
        photo_overlay->show_permission_modal([this] {
            permission_asked_ = false;
            if (!PhotoManager::request_mobile_permission(photo_platform) ||
                PhotoManager::check_mobile_permission_needed(photo_platform)) {
                photo_overlay->show_toast(NOT_GRANTED_TEXT);
                photo_outcomes_.push_back(NOT_GRANTED_OUTCOME);
                return;
            }
            _begin_capture();
        });
        return ShutterOutcome::PermissionAsked;
    }
    _begin_capture();
    return ShutterOutcome::Pressed;
}

void MainUI::_begin_capture() {
    // The whole interface goes for the one frame the loop draws next and hands over.
    ui_visible_before_capture_ = is_visible();
    set_visible(false);
    capture_pending_ = true;
}

void MainUI::frame_captured(engine::Image frame) {
    if (!capture_pending_) return;
    capture_pending_ = false;
    set_visible(ui_visible_before_capture_);
    // After the capture, so the flash is never in the picture.
    if (photo_overlay) photo_overlay->play_shutter_flash();
    if (frame.empty()) {
        engine::log_error("[MainUI] the frame could not be read back for the photograph");
        if (photo_overlay) photo_overlay->show_toast(fmt::format("Failed to save file (Error {})", EIO));
        photo_outcomes_.push_back(NO_FRAME_OUTCOME);
        return;
    }
    // The device and the name are those of the moment of the shutter.
    const engine::PlatformInfo device = photo_platform;
    const std::string name = PhotoManager::file_name(photo_clock);
    auto picture = std::make_shared<const engine::Image>(std::move(frame));
    PhotoSave save;
    if (PhotoManager::is_headset(device)) {
        save.run = [picture, device, name] { return PhotoManager::save_headset(*picture, device, name); };
    } else if (PhotoManager::is_mobile(device)) {
        save.run = [picture, device, name] { return PhotoManager::save_mobile(*picture, device, name); };
    } else {
        // Desktops and every other platform: no save dialog is offered yet, so the picture goes straight
        // into the pictures folder's "Verdantia".
        save.desktop = true;
        save.run = [picture, device, name] { return PhotoManager::save_pc_direct(*picture, device, name); };
    }
    photo_saves_.push_back(std::move(save));
    if (photo_saves_.size() == 1) _start_next_save();
}

void MainUI::_start_next_save() {
    if (photo_saves_.empty()) return;
    PhotoSave& save = photo_saves_.front();
    save.result = std::make_shared<PhotoSaveResult>();
    if (!photo_pool_) {
        *save.result = save.run();
        return;
    }
    std::shared_ptr<PhotoSaveResult> out = save.result;
    std::function<PhotoSaveResult()> run = save.run;
    save.task = photo_pool_->add_task([out, run] { *out = run(); });
}

void MainUI::_poll_photo_saves() {
    // A permission modal closed by "Cancel" leaves nothing pending.
    if (permission_asked_ && photo_overlay && !photo_overlay->perm_dialog) {
        permission_asked_ = false;
        photo_outcomes_.push_back(CANCELED_OUTCOME);
    }
    while (!photo_saves_.empty()) {
        PhotoSave& save = photo_saves_.front();
        if (save.task != 0) {
            if (!photo_pool_->is_task_completed(save.task)) return;
            photo_pool_->wait_for_task_completion(save.task);
        }
        const PhotoSaveResult result = *save.result;
        const bool desktop = save.desktop;
        photo_saves_.erase(photo_saves_.begin());
        _save_finished(result, desktop);
        _start_next_save();
    }
}

void MainUI::_save_finished(const PhotoSaveResult& result, bool desktop) {
    if (result.success) {
        engine::log_info("[MainUI] photograph saved to {}", result.path);
        photo_outcomes_.push_back("photo saved " + result.path);
    } else {
        engine::log_warning("[MainUI] photograph not saved: {}", result.message);
        photo_outcomes_.push_back(fmt::format("photo failed \"{}\"", result.message));
    }
    if (!photo_overlay) return;
    if (desktop) {
        if (!result.message.empty()) photo_overlay->show_toast(result.message);
    } else {
        photo_overlay->show_toast(!result.message.empty() ? result.message
                                  : PhotoManager::is_headset(photo_platform) ? "Saved to Quest 2 Gallery"
                                                                              : "Saved to Phone Gallery");
    }
}

bool MainUI::is_photo_busy() const {
    return capture_pending_ || permission_asked_ || !photo_saves_.empty();
}

std::vector<std::string> MainUI::take_photo_outcomes() {
    return std::exchange(photo_outcomes_, {});
}

}  // namespace verdantia::game
