#include "game/xr/xr_manager.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/environment.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/ui/main_ui.hpp"
#include "game/xr/xr_refresh.hpp"

namespace verdantia::game {
namespace {

constexpr int HIGH_FOVEATION = 3;

glm::mat4 pose_matrix(const engine::XrRigidPose& p) {
    return glm::translate(glm::mat4(1.0f), p.position) * glm::mat4_cast(p.orientation);
}

}  // namespace

XRManager::XRManager(std::function<engine::XrInterface*()> find_interface)
    : find_interface_(std::move(find_interface)) {}

bool XRManager::initialize_xr(const Siblings& siblings) {
    siblings_ = siblings;
    const engine::PlatformInfo& platform = engine::platform();
    if (platform.has_build_tag("mobile") && !platform.has_build_tag("quest") && !platform.has_build_tag("openxr")) {
        engine::log_info(MOBILE_LINE);
        _fall_back_to_flat();
        return false;
    }
    xr_interface_ = find_interface_ ? find_interface_() : nullptr;
    if (!xr_interface_) {
        engine::log_info(NOT_FOUND_LINE);
        _fall_back_to_flat();
        return false;
    }
    if (!xr_interface_->is_initialized() && !xr_interface_->initialize()) {
        engine::log_info(INIT_FAILED_LINE);
        xr_interface_ = nullptr;
        _fall_back_to_flat();
        return false;
    }
    engine::log_info(SUCCESS_LINE);
    _setup_vr();
    return true;
}

void XRManager::_fall_back_to_flat() {
    // The orbit camera is the scene's view whenever VR is not active; the flat interface shows.
    if (siblings_.flat_interface) siblings_.flat_interface->set_visible(true);
}

void XRManager::_setup_vr() {
    // 1-2. VR is active: the loop draws for the headset with vertical sync off while it is.
    is_vr_active_ = true;
    // 3. High foveation.
    xr_interface_->set_foveation_level(HIGH_FOVEATION);
    // 4. No screen-space ambient occlusion (the renderer has no glow to switch off).
    if (engine::Environment* env = siblings_.environment) {
        flat_ssao_ = env->ssao_enabled;
        env->ssao_enabled = false;
    }
    DioramaController* d = siblings_.diorama;
    // 5. The moss casts no shadows, on every level of detail: the middle, caster and far nodes follow
    // their moss node's shadow casting.
    if (d) {
        DioramaNodes& n = d->nodes();
        for (const auto& moss : {n.moss_mm_pincushion, n.moss_mm_sheet, n.moss_mm_sphagnum})
            if (moss) moss->cast_shadow = false;
    }
    // 6. The refresh rate.
    _choose_refresh_rate();
    // 7. The session events arrive through `on_session_events`.
    // 8. The orbit camera's view, updates and input rest while VR is active; the flat interface hides.
    if (siblings_.flat_interface) siblings_.flat_interface->set_visible(false);
    // 9. The base hangs under the diorama's root: it goes where the diorama goes, nothing to move.
    // 10. The rig.
    _build_rig();
    // 11. The tabletop model.
    _place_tabletop();
}

void XRManager::_choose_refresh_rate() {
    const RefreshChoice choice =
        choose_refresh_rate(xr_interface_->refresh_rate(), xr_interface_->refresh_rates(), maximum_refresh_rate);
    if (choice.switch_rate) xr_interface_->request_refresh_rate(choice.target);
    physics_rate_ = choice.physics_rate;
}

void XRManager::_build_rig() {
    rig_ = XrRig{};
    rig_.head = xr_interface_->head();
}

glm::mat4 XRManager::tabletop_transform() const {
    return glm::translate(glm::mat4(1.0f), diorama_floating_position) * glm::scale(glm::mat4(1.0f), tabletop_scale) *
           glm::translate(glm::mat4(1.0f), DioramaController::rock_offset());
}

void XRManager::_place_tabletop() {
    DioramaController* d = siblings_.diorama;
    if (!d || !d->root()) return;
    flat_root_ = d->root()->transform;
    d->root()->transform = tabletop_transform();
    // The sun's shadow reaches as far over the model as it did over the flat rock: in the rock's units.
    if (const auto& sun = d->sun_light()) {
        flat_shadow_distance_ = sun->shadow_max_distance;
        sun->shadow_max_distance *= std::max({tabletop_scale.x, tabletop_scale.y, tabletop_scale.z});
    }
    floor_world_y_.reset();
    _update_floor();
}

void XRManager::_update_floor() {
    // The falls land on the model's base as they do in flat mode: the real floor lies far below it.
    DioramaController* d = siblings_.diorama;
    if (!d || !d->root() || !siblings_.base_top_local) return;
    const std::optional<glm::vec3> top = siblings_.base_top_local();
    if (!top) return;
    const float world_y = d->root()->to_world(*top).y;
    if (floor_world_y_ && *floor_world_y_ == world_y) return;
    floor_world_y_ = world_y;
    d->set_vr_floor_world_y(world_y);
}

void XRManager::on_session_events(const std::vector<engine::XrEventKind>& events) {
    using engine::XrEventKind;
    for (const XrEventKind e : events) {
        if (!is_vr_active_) return;
        switch (e) {
            case XrEventKind::SessionBegun:
                // The interface recentred the play space on the head as the session began.
                engine::log_info("[XRManager] OpenXR session started.");
                break;
            case XrEventKind::SessionFocused:
                engine::log_info("[XRManager] OpenXR session gained focus.");
                break;
            case XrEventKind::SessionVisible:
                engine::log_info("[XRManager] OpenXR session visible.");
                break;
            case XrEventKind::SessionStopping:
                // The session ended; the simulation runs on, and the next ready state begins it again.
                engine::log_info("[XRManager] OpenXR session stopping.");
                break;
            case XrEventKind::SessionLost:
                _return_to_flat();
                return;
            case XrEventKind::Recentred:  // the play space followed the runtime's recentre
                ++recentres_;
                break;
            case XrEventKind::SessionHidden:
            case XrEventKind::SessionExiting:  // the loop ends the program
            case XrEventKind::RefreshRateChanged:
                break;
        }
    }
}

void XRManager::_return_to_flat() {
    engine::log_info(LOST_LINE);
    is_vr_active_ = false;
    if (xr_interface_) xr_interface_->shutdown();
    xr_interface_ = nullptr;
    rig_ = XrRig{};
    physics_rate_ = 0;
    if (engine::Environment* env = siblings_.environment) env->ssao_enabled = flat_ssao_;
    if (DioramaController* d = siblings_.diorama) {
        if (d->root()) d->root()->transform = flat_root_;
        if (const auto& sun = d->sun_light()) sun->shadow_max_distance = flat_shadow_distance_;
        d->clear_vr_floor();
        // The moss casts shadows again as the present level prescribes.
        d->reapply_visual_fidelity();
    }
    floor_world_y_.reset();
    _fall_back_to_flat();
}

void XRManager::_update_controller(XrControllerNode& node, const char* label) {
    const engine::XrHandState& h = xr_interface_->hand(node.hand);
    if (h.tracked != node.tracked) {
        node.tracked = h.tracked;
        engine::log_info("[XRManager] {} hand tracking: {}", label, h.tracked ? "true" : "false");
    }
    if (h.tracked) node.aim = h.aim;
}

void XRManager::frame_update() {
    if (!is_vr_active_ || !xr_interface_) return;
    ++vr_frames_;
    rig_.head = xr_interface_->head();
    _update_controller(rig_.left_controller, "Left");
    _update_controller(rig_.right_controller, "Right");
    _update_floor();
}

bool XRManager::views(const engine::XrFrameInfo& frame, engine::StereoView& view) const {
    if (!is_vr_active_ || !frame.head_tracked) return false;
    for (int eye = 0; eye < 2; ++eye) {
        const engine::XrEye& e = frame.eyes[eye];
        engine::Camera& c = view.eyes[eye];
        c.view = e.view;
        c.projection = e.projection(NEAR_PLANE, FAR_PLANE);
        c.position = e.pose.position;
    }
    // The shadow pass's view: at the head, seeing what both eyes see, its shadow reaching from the model.
    engine::XrEye both = frame.eyes[0];
    both.angle_left = std::min(frame.eyes[0].angle_left, frame.eyes[1].angle_left);
    both.angle_right = std::max(frame.eyes[0].angle_right, frame.eyes[1].angle_right);
    both.angle_up = std::max(frame.eyes[0].angle_up, frame.eyes[1].angle_up);
    both.angle_down = std::min(frame.eyes[0].angle_down, frame.eyes[1].angle_down);
    view.head.view = glm::inverse(pose_matrix(frame.head));
    view.head.projection = both.projection(NEAR_PLANE, FAR_PLANE);
    view.head.position = frame.head.position;
    const glm::vec3 model = siblings_.diorama && siblings_.diorama->root()
                                ? glm::vec3(siblings_.diorama->root()->transform * glm::vec4(8.0f, 4.0f, 8.0f, 1.0f))
                                : diorama_floating_position;
    view.head.focus_distance = std::max(0.0f, -(view.head.view * glm::vec4(model, 1.0f)).z);
    return true;
}

}  // namespace verdantia::game
