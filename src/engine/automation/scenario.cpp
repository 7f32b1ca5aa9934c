#include "engine/automation/scenario.hpp"

#include <SDL2/SDL_keyboard.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <fmt/format.h>

namespace verdantia::engine {
namespace {

struct LineParser {
    int line;
    std::vector<std::string> words;
    int window_width;
    int window_height;
    glm::vec2& pointer;
    std::string error;

    bool fail(const std::string& what) {
        if (error.empty()) error = fmt::format("line {}: {}", line, what);
        return false;
    }
    bool count(size_t min_args, size_t max_args, const char* usage) {
        const size_t n = words.size() - 1;
        if (n < min_args || n > max_args) return fail(fmt::format("'{}' expects: {}", words[0], usage));
        return true;
    }
    bool number(size_t i, double& out) {
        const std::string& w = words[i];
        const char* end = w.data() + w.size();
        auto [p, ec] = std::from_chars(w.data(), end, out);
        if (ec != std::errc() || p != end) return fail(fmt::format("'{}' is not a number", w));
        return true;
    }
    bool integer(size_t i, int& out, int min_value) {
        const std::string& w = words[i];
        const char* end = w.data() + w.size();
        auto [p, ec] = std::from_chars(w.data(), end, out);
        if (ec != std::errc() || p != end) return fail(fmt::format("'{}' is not a whole number", w));
        if (out < min_value) return fail(fmt::format("'{}' must be at least {}", w, min_value));
        return true;
    }
    bool point(size_t i, glm::vec2& out) {
        double x = 0, y = 0;
        if (!number(i, x) || !number(i + 1, y)) return false;
        if (x < 0 || y < 0 || x >= window_width || y >= window_height) {
            return fail(fmt::format("point ({}, {}) is outside the {}x{} window", words[i], words[i + 1], window_width,
                                    window_height));
        }
        out = {static_cast<float>(x), static_cast<float>(y)};
        return true;
    }
    bool button(size_t i, MouseButton& out) {
        static const std::map<std::string, MouseButton> names = {
            {"left", MouseButton::Left}, {"right", MouseButton::Right}, {"middle", MouseButton::Middle}};
        auto it = names.find(words[i]);
        if (it == names.end()) return fail(fmt::format("unknown mouse button '{}' (left, right, middle)", words[i]));
        out = it->second;
        return true;
    }
    bool key(size_t i, int32_t& out) {
        const SDL_Keycode k = SDL_GetKeyFromName(words[i].c_str());
        if (k == SDLK_UNKNOWN) return fail(fmt::format("unknown key '{}'", words[i]));
        out = k;
        return true;
    }
};

ScenarioAction input_action(const InputEvent& e, int line) {
    ScenarioAction a;
    a.kind = ScenarioAction::Kind::Input;
    a.event = e;
    a.line = line;
    return a;
}

}  // namespace

ScenarioParseResult parse_scenario(const std::string& text, int window_width, int window_height,
                                   const std::vector<std::string>& game_commands) {
    ScenarioParseResult result;
    std::vector<ScenarioStep>& steps = result.steps;
    glm::vec2 pointer{window_width * 0.5f, window_height * 0.5f};

    // Actions go into the current frame's step; a wait closes it.
    const auto frame_actions = [&]() -> std::vector<ScenarioAction>& {
        if (steps.empty() || steps.back().wait_seconds > 0.0 || steps.back().wait_frames > 0) steps.emplace_back();
        return steps.back().actions;
    };
    const auto next_frame = [&] {
        ScenarioStep s;
        s.wait_frames = 1;
        steps.push_back(s);
    };

    std::istringstream in(text);
    std::string raw;
    int line_no = 0;
    while (std::getline(in, raw)) {
        ++line_no;
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words_in(raw);
        LineParser p{line_no, {}, window_width, window_height, pointer, {}};
        for (std::string w; words_in >> w;) p.words.push_back(w);
        if (p.words.empty()) continue;
        const std::string& cmd = p.words[0];
        bool ok = true;

        if (cmd == "wait") {
            double s = 0;
            ok = p.count(1, 1, "wait SECONDS") && p.number(1, s);
            if (ok && s < 0) ok = p.fail("a wait cannot be negative");
            if (ok && s > 0) steps.push_back({s, 0, {}});
        } else if (cmd == "wait_frames") {
            int n = 0;
            ok = p.count(1, 1, "wait_frames N") && p.integer(1, n, 0);
            if (ok && n > 0) steps.push_back({0.0, n, {}});
        } else if (cmd == "key" || cmd == "key_down" || cmd == "key_up") {
            int32_t k = 0;
            ok = p.count(1, 1, "key NAME") && p.key(1, k);
            if (ok && cmd != "key_up") frame_actions().push_back(input_action(InputEvent::key_event(k, true), line_no));
            if (ok && cmd != "key_down") frame_actions().push_back(input_action(InputEvent::key_event(k, false), line_no));
        } else if (cmd == "mouse_down" || cmd == "mouse_up") {
            MouseButton b{};
            glm::vec2 at{};
            ok = p.count(3, 3, fmt::format("{} BUTTON X Y", cmd).c_str()) && p.button(1, b) && p.point(2, at);
            if (ok) {
                if (at != pointer) frame_actions().push_back(input_action(InputEvent::mouse_motion(at, at - pointer), line_no));
                pointer = at;
                frame_actions().push_back(input_action(InputEvent::mouse_button(b, cmd == "mouse_down", at), line_no));
            }
        } else if (cmd == "mouse_move") {
            glm::vec2 at{};
            ok = p.count(2, 2, "mouse_move X Y") && p.point(1, at);
            if (ok) {
                frame_actions().push_back(input_action(InputEvent::mouse_motion(at, at - pointer), line_no));
                pointer = at;
            }
        } else if (cmd == "drag" || cmd == "touch_drag") {
            const bool touch = cmd == "touch_drag";
            MouseButton b{};
            int finger = 0;
            glm::vec2 a{}, z{};
            int frames = 10;
            ok = p.count(5, 6, touch ? "touch_drag FINGER X1 Y1 X2 Y2 [FRAMES]" : "drag BUTTON X1 Y1 X2 Y2 [FRAMES]") &&
                 (touch ? p.integer(1, finger, 0) : p.button(1, b)) && p.point(2, a) && p.point(4, z) &&
                 (p.words.size() < 7 || p.integer(6, frames, 1));
            if (ok) {
                if (!touch) {
                    if (a != pointer) frame_actions().push_back(input_action(InputEvent::mouse_motion(a, a - pointer), line_no));
                    frame_actions().push_back(input_action(InputEvent::mouse_button(b, true, a), line_no));
                }
                glm::vec2 last = a;
                for (int i = 1; i <= frames; ++i) {
                    next_frame();
                    const glm::vec2 at = a + (z - a) * (static_cast<float>(i) / frames);
                    frame_actions().push_back(input_action(
                        touch ? InputEvent::touch_drag(finger, at, at - last) : InputEvent::mouse_motion(at, at - last),
                        line_no));
                    last = at;
                }
                if (!touch) {
                    next_frame();
                    frame_actions().push_back(input_action(InputEvent::mouse_button(b, false, z), line_no));
                    pointer = z;
                }
            }
        } else if (cmd == "wheel") {
            int n = 1;
            glm::vec2 at = pointer;
            ok = p.count(1, 4, "wheel up|down [STEPS] [X Y]");
            if (ok && p.words[1] != "up" && p.words[1] != "down") ok = p.fail("wheel direction is up or down");
            if (ok && p.words.size() >= 3) ok = p.integer(2, n, 1);
            if (ok && p.words.size() == 4) ok = p.fail("wheel position needs both X and Y");
            if (ok && p.words.size() == 5) ok = p.point(3, at);
            if (ok) {
                const MouseButton b = p.words[1] == "up" ? MouseButton::WheelUp : MouseButton::WheelDown;
                for (int i = 0; i < n; ++i) {
                    if (i > 0) next_frame();
                    frame_actions().push_back(input_action(InputEvent::mouse_button(b, true, at), line_no));
                    frame_actions().push_back(input_action(InputEvent::mouse_button(b, false, at), line_no));
                }
            }
        } else if (cmd == "touch_down" || cmd == "touch_up") {
            int finger = 0;
            glm::vec2 at{};
            ok = p.count(3, 3, fmt::format("{} FINGER X Y", cmd).c_str()) && p.integer(1, finger, 0) && p.point(2, at);
            if (ok) frame_actions().push_back(input_action(InputEvent::touch(finger, cmd == "touch_down", at), line_no));
        } else if (cmd == "pan") {
            double dx = 0, dy = 0;
            ok = p.count(2, 2, "pan DX DY") && p.number(1, dx) && p.number(2, dy);
            if (ok)
                frame_actions().push_back(
                    input_action(InputEvent::pan({static_cast<float>(dx), static_cast<float>(dy)}), line_no));
        } else if (cmd == "magnify") {
            double f = 0;
            ok = p.count(1, 1, "magnify FACTOR") && p.number(1, f);
            if (ok && f <= 0) ok = p.fail("a magnify factor must be above 0");
            if (ok) frame_actions().push_back(input_action(InputEvent::magnify(static_cast<float>(f)), line_no));
        } else if (cmd == "screenshot" || cmd == "ui_sheet") {
            ok = p.count(1, 1, fmt::format("{} PATH", cmd).c_str());
            if (ok) {
                ScenarioAction a;
                a.kind = cmd == "screenshot" ? ScenarioAction::Kind::Screenshot : ScenarioAction::Kind::UiSheet;
                a.path = p.words[1];
                a.line = line_no;
                frame_actions().push_back(a);
            }
        } else if (cmd == "quit") {
            ok = p.count(0, 0, "quit");
            if (ok) {
                ScenarioAction a;
                a.kind = ScenarioAction::Kind::Quit;
                a.line = line_no;
                frame_actions().push_back(a);
            }
        } else if (std::find(game_commands.begin(), game_commands.end(), cmd) != game_commands.end()) {
            ScenarioAction a;
            a.kind = ScenarioAction::Kind::Command;
            a.command = cmd;
            a.args.assign(p.words.begin() + 1, p.words.end());
            a.line = line_no;
            frame_actions().push_back(a);
        } else {
            ok = p.fail(fmt::format("unknown command '{}'", cmd));
        }
        if (!ok) {
            result.error = p.error;
            result.steps.clear();
            return result;
        }
    }
    return result;
}

ScenarioParseResult load_scenario(const std::filesystem::path& path, int window_width, int window_height,
                                  const std::vector<std::string>& game_commands) {
    std::ifstream in(path);
    if (!in) {
        ScenarioParseResult r;
        r.error = fmt::format("cannot read scenario {}", path.string());
        return r;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse_scenario(ss.str(), window_width, window_height, game_commands);
}

std::vector<ScenarioAction> ScenarioPlayer::advance(double frame_seconds) {
    std::vector<ScenarioAction> due;
    if (frames_left_ > 0 && --frames_left_ > 0) return due;
    if (wait_left_ > 0.0) {
        wait_left_ -= frame_seconds;
        // Tolerate the rounding of summed 1/60 s frames.
        if (wait_left_ > 1e-9) return due;
        wait_left_ = 0.0;
    }
    while (next_ < steps_.size()) {
        const ScenarioStep& s = steps_[next_++];
        due.insert(due.end(), s.actions.begin(), s.actions.end());
        if (s.wait_frames > 0) {
            frames_left_ = s.wait_frames;
            break;
        }
        if (s.wait_seconds > 0.0) {
            wait_left_ = s.wait_seconds;
            break;
        }
    }
    return due;
}

}  // namespace verdantia::engine
