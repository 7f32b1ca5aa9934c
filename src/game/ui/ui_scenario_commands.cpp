/*
 * Turns parsed script actions into work on a scene's interface and prints one result line for most
 * of them. `run_ui_scenario_command` picks a `run_` function by the command word; that function
 * asks the host for its `UiRoot`, and where a name or a point is involved it brings the layout up
 * to date before measuring. Presses go back through the host rather than straight to the control,
 * so a layer on top can take them. The outcome's first part is the error text, empty on success,
 * and the second is a condition to wait for, filled in only by `wait_ui`.
 */
#include "game/ui/ui_scenario_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ui/button.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/progress_bar.hpp"
#include "engine/ui/scroll_container.hpp"
#include "engine/ui/slider.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {
namespace {

using Arg = engine::ScenarioArgShape;
using Outcome = engine::ScenarioOutcome;
using Action = engine::ScenarioAction;
using engine::ui::Control;

using engine::print_scenario_line;

// The name a script knows the control by: its own, else its nearest named ancestor's.
std::string name_of(const Control* c) {
    // Starts at the control itself, so a press taken by an unnamed inner part is reported under
    // the widget around it. A null control skips the loop.
    for (; c; c = c->parent())
        if (!c->name().empty()) return c->name();
    return "(unnamed)";
}

// A text between double quotes: quotes and backslashes escaped, control characters as \xNN.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Compared as unsigned, because a plain char may be signed and the bytes of non-ASCII
        // UTF-8 would then be negative and count as control characters. So "é" passes unchanged,
        // while a line feed becomes \x0A.
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20 || u == 0x7f) {
            out += fmt::format("\\x{:02X}", u);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A press and release of the left button at `at`, through the scene's whole input path, after the pointer
// moved there. Returns what `ui_click` and `ui_tap` print after their arrow.
std::string click_at(UiScenarioHost& host, engine::ui::UiRoot& ui, glm::vec2 at) {
    host.route_scenario_input(engine::InputEvent::mouse_motion(at, glm::vec2(0.0f)));
    host.route_scenario_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, at));
    // The control that took the press holds the pointer until its release.
    const Control* taker = ui.pointer_capture(0);
    // The name and the disabled mark are taken as text before the release is sent, because the
    // release may run handlers that change or remove the control. `taker` must not be used after
    // it.
    std::string result = "scene";
    if (taker) {
        result = name_of(taker);
        if (const auto* b = dynamic_cast<const engine::ui::Button*>(taker); b && b->is_disabled())
            result += " (disabled)";
    }
    host.route_scenario_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, at));
    return result;
}

// A control inside a scrolling area is brought into its view first, as a player scrolls to it.
void scroll_into_view(engine::ui::UiRoot& ui, const Control& c) {
    // Goes from the innermost scrolling area outwards, so nested areas are each adjusted in turn.
    for (Control* p = c.parent(); p; p = p->parent()) {
        auto* area = dynamic_cast<engine::ui::ScrollContainer*>(p);
        if (!area) continue;
        const float top = area->to_local(c.global_transform().apply(glm::vec2(0.0f))).y;
        const float bottom = top + c.size().y;
        glm::vec2 scroll = area->scroll();
        if (top < 0.0f)
            scroll.y += top;
        else if (bottom > area->size().y)
            scroll.y += std::min(bottom - area->size().y, top);
        if (scroll != area->scroll()) {
            // The layout runs again at once, since the next outer area and the caller's click
            // point are both measured from the moved position.
            area->set_scroll(scroll);
            ui.layout();
        }
    }
}

Outcome no_interface() {
    return {"this scene has no interface", {}};
}

// The centre is worked out only after scrolling, because scrolling moves the control. Scrolling
// may still leave it off the window, hence the check before the press.
Outcome run_click(UiScenarioHost& host, const Action& a) {
    engine::ui::UiRoot* ui = host.scenario_ui();
    if (!ui) return no_interface();
    ui->layout();
    const std::string& name = a.values[0].text;
    const Control* c = find_visible_control(ui->root(), name);
    if (!c) return {fmt::format("no visible control is named '{}'", engine::escape_bytes(name)), {}};
    scroll_into_view(*ui, *c);
    const glm::vec2 at = c->global_transform().apply(c->size() * 0.5f);
    // Written as a negated "inside" test so that a NaN coordinate is refused too. The right and
    // bottom edges are excluded: in a window 800 wide, x = 799.5 passes and 800 does not.
    if (!(at.x >= 0.0f && at.y >= 0.0f && at.x < static_cast<float>(ui->width()) &&
          at.y < static_cast<float>(ui->height())))
        return {fmt::format("the control '{}' lies outside the window", engine::escape_bytes(name)), {}};
    print_scenario_line(fmt::format("ui_click {} -> {}", name, click_at(host, *ui, at)));
    return {};
}

Outcome run_tap(UiScenarioHost& host, const Action& a) {
    engine::ui::UiRoot* ui = host.scenario_ui();
    if (!ui) return no_interface();
    ui->layout();
    const glm::vec2 at{static_cast<float>(a.values[0].number), static_cast<float>(a.values[1].number)};
    // The line repeats the arguments' text, while the press uses their parsed numbers.
    print_scenario_line(fmt::format("ui_tap {} {} -> {}", a.values[0].text, a.values[1].text, click_at(host, *ui, at)));
    return {};
}

Outcome run_state(UiScenarioHost& host, const Action& a) {
    engine::ui::UiRoot* ui = host.scenario_ui();
    if (!ui) return no_interface();
    ui->layout();
    const std::string& name = a.values[0].text;
    const Control* c = find_visible_control(ui->root(), name);
    // The visible control is tried first, so when two controls share a name the hidden one is
    // reported only if no visible one exists.
    if (!c) c = ui->root().find_child(name);
    if (!c) return {fmt::format("no control is named '{}'", engine::escape_bytes(name)), {}};
    print_scenario_line(ui_state_line(name, *c));
    return {};
}

Outcome run_wait(UiScenarioHost& host, const Action&) {
    engine::ui::UiRoot* ui = host.scenario_ui();
    if (!ui) return no_interface();
    // The interface is fetched anew at each call instead of being captured, so the condition also
    // ends the wait if the scene has dropped its interface. The host is captured by reference and
    // must outlive the wait.
    return {{}, [&host] {
                engine::ui::UiRoot* now = host.scenario_ui();
                return !now || now->tweener().running_count() == 0;
            }};
}

Outcome run_visible(UiScenarioHost& host, const Action& a) {
    if (!host.scenario_ui()) return no_interface();
    // Anything but "on" hides the interface; the command table limits the word to "on" or "off".
    host.set_scenario_ui_visible(a.values[0].text == "on");
    print_scenario_line(fmt::format("ui_visible {}", a.values[0].text));
    return {};
}

}  // namespace

// The command words must match the comparisons in `run_ui_scenario_command`, and the order of the
// arguments is the order in which the `run_` functions index `values`.
std::vector<engine::ScenarioCommandShape> ui_scenario_commands() {
    const Arg name{Arg::Kind::Word, "NAME", 0.0, 0.0, {}, false};
    return {
        {"ui_click", {name}, false, "press and release the left button on the visible control NAME"},
        {"ui_tap",
         {{Arg::Kind::WindowX, "X", 0.0, 0.0, {}, false}, {Arg::Kind::WindowY, "Y", 0.0, 0.0, {}, false}},
         false,
         "press and release the left button at a window point"},
        {"ui_state", {name}, false, "print the state of the control NAME"},
        {"wait_ui", {}, true, "wait until no interface animation runs"},
        {"ui_visible",
         {{Arg::Kind::Choice, "STATE", 0.0, 0.0, {"on", "off"}, false}},
         false,
         "show or hide the whole flat interface"},
    };
}

// A failed command still returns an outcome, carrying its error text; only an unknown word gives
// none, so the caller can try its other commands.
std::optional<engine::ScenarioOutcome> run_ui_scenario_command(UiScenarioHost& host, const Action& action) {
    const std::string& c = action.command;
    if (c == "ui_click") return run_click(host, action);
    if (c == "ui_tap") return run_tap(host, action);
    if (c == "ui_state") return run_state(host, action);
    if (c == "wait_ui") return run_wait(host, action);
    if (c == "ui_visible") return run_visible(host, action);
    return std::nullopt;
}

std::string ui_state_line(const std::string& name, const Control& c) {
    const auto* button = dynamic_cast<const engine::ui::Button*>(&c);
    // Active means a toggle button that is held down, or a button whose icon has the active text
    // colour. Controls that are not buttons report active 0 and enabled 1.
    bool active = false;
    if (button) {
        const ZenIconView* icon = ZenTheme::get_zen_icon(*button);
        active = (button->is_toggle_mode() && button->is_pressed()) ||
                 (icon && icon->icon_color() == ZenTheme::COLOR_TEXT_ACTIVE);
    }
    // The box around the transformed control, in the root's coordinates. Position and size are
    // rounded separately, so a left edge at 10.5 with width 20.5 prints as 11 and 21.
    const engine::ui::Rect r = c.global_transform().bounds_of({glm::vec2(0.0f), c.size()});
    std::string line =
        fmt::format("ui_state {} visible {:d} enabled {:d} active {:d} opacity {:.2f} rect {} {} {} {}", name,
                    c.is_visible_in_tree(), !(button && button->is_disabled()), active, c.opacity(),
                    std::lround(r.position.x), std::lround(r.position.y), std::lround(r.size.x), std::lround(r.size.y));
    if (button) line += " text " + quoted(button->text());
    if (const auto* label = dynamic_cast<const engine::ui::Label*>(&c)) line += " text " + quoted(label->text());
    if (const auto* bar = dynamic_cast<const engine::ui::ProgressBar*>(&c))
        line += fmt::format(" value {:g}", bar->value());
    if (const auto* slider = dynamic_cast<const engine::ui::Slider*>(&c))
        line += fmt::format(" value {:g}", slider->value());
    return line;
}

// A hidden control with the right name does not end the search; its children and later siblings
// are still looked at.
Control* find_visible_control(Control& root, const std::string& name) {
    if (root.name() == name && root.is_visible_in_tree()) return &root;
    for (size_t i = 0; i < root.child_count(); ++i)
        if (Control* found = find_visible_control(*root.child(i), name)) return found;
    return nullptr;
}

}  // namespace verdantia::game
