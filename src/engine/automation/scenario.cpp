/*
 * Turns a script into a flat list of steps and plays that list back frame by frame. parse_scenario
 * looks each line's command up in the engine's table, then in the game's list, checks the words
 * with read_arg, and appends steps through Context; the first error discards them all. The pointer
 * is tracked while parsing, so motion deltas are settled before play begins.
 * ScenarioPlayer::advance, meant to be called once a frame, first serves outstanding waits, then
 * hands steps to _play_step until one needs another frame, and returns the actions due now.
 */
#include "engine/automation/scenario.hpp"

#include <SDL2/SDL_keyboard.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/read_file.hpp"

namespace verdantia::engine {

// The newline is added before a single write so that text and line end go out together, and the
// flush lets a program reading through a pipe see the line at once.
void print_scenario_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
namespace {

using Kind = ScenarioArgShape::Kind;

constexpr double MAX_WAIT_SECONDS = 86400.0;        // a day of game time
constexpr double MAX_WAIT_FRAMES = 86400.0 * 60.0;  // a day of 1/60 s frames
constexpr double MAX_REPEAT_FRAMES = 3600.0;        // a minute of frames for one drag or wheel
constexpr double MAX_FINGER = 9.0;
constexpr double MAX_PAN = 10000.0;

ScenarioArgShape real(std::string name, double min, double max, bool optional = false) {
    return {Kind::Real, std::move(name), min, max, {}, optional};
}
ScenarioArgShape integer(std::string name, double min, double max, bool optional = false) {
    return {Kind::Integer, std::move(name), min, max, {}, optional};
}
ScenarioArgShape choice(std::string name, std::vector<std::string> choices) {
    return {Kind::Choice, std::move(name), 0, 0, std::move(choices), false};
}
ScenarioArgShape word(std::string name) {
    return {Kind::Word, std::move(name), 0, 0, {}, false};
}
ScenarioArgShape path(std::string name) {
    return {Kind::Path, std::move(name), 0, 0, {}, false};
}
ScenarioArgShape x(std::string name, bool optional = false) {
    return {Kind::WindowX, std::move(name), 0, 0, {}, optional};
}
ScenarioArgShape y(std::string name, bool optional = false) {
    return {Kind::WindowY, std::move(name), 0, 0, {}, optional};
}
ScenarioArgShape button() {
    return choice("BUTTON", {"left", "right", "middle"});
}
ScenarioArgShape finger() {
    return integer("FINGER", 0, MAX_FINGER);
}

// Where the parser is: the steps so far and the pointer position the script has moved to.
struct Context {
    std::vector<ScenarioStep>& steps;
    glm::vec2 pointer;
    int line = 0;
    std::string error;

    // Keeps the first error only, and returns false so that a caller can report and stop with one
    // return statement.
    bool fail(const std::string& what) {
        if (error.empty()) error = fmt::format("line {}: {}", line, what);
        return false;
    }
    void push(ScenarioStep s) {
        s.line = line;
        steps.push_back(std::move(s));
    }
    // The line number goes into the action as well as the step, because the player hands out the
    // action alone.
    void input(const InputEvent& e) {
        ScenarioStep s;
        s.action.kind = ScenarioAction::Kind::Input;
        s.action.event = e;
        s.action.line = line;
        push(std::move(s));
    }
    void action(ScenarioAction a) {
        a.line = line;
        ScenarioStep s;
        s.action = std::move(a);
        push(std::move(s));
    }
    // Pointer motion to `at` unless it is there already.
    void move_to(glm::vec2 at) {
        // The delta is taken before the pointer is updated. The comparison is exact, which suits
        // coordinates that come straight from the script: repeating the same numbers sends no
        // second motion.
        if (at != pointer) input(InputEvent::mouse_motion(at, at - pointer));
        pointer = at;
    }
};

using Values = std::vector<ScenarioValue>;
using Build = bool (*)(Context&, const Values&);

// Reads two neighbouring values as X and Y. The caller must know that index i + 1 exists; for
// required arguments the count check in parse_scenario ensures it.
glm::vec2 point(const Values& v, size_t i) {
    return {static_cast<float>(v[i].number), static_cast<float>(v[i + 1].number)};
}
// Anything but left and right counts as middle. The choice list of button() has already refused
// other words by the time this runs.
MouseButton button_of(const std::string& w) {
    return w == "left" ? MouseButton::Left : w == "right" ? MouseButton::Right : MouseButton::Middle;
}

// A key name with modifier prefixes: "Z", "ctrl+Z", "Alt+Return", "ctrl+shift+Z", "ctrl++". A name that
// is a key as written ("+", "Keypad +") is that key; otherwise each "WORD+" before the key must be a
// modifier (ctrl, alt, shift, meta, in any case).
bool build_key(Context& c, const Values& v, bool down, bool up) {
    std::string_view name = v[0].text;
    uint8_t mods = MOD_NONE;
    // The whole name is tried first, so a key whose own name contains a plus is not split into a
    // modifier and a rest.
    SDL_Keycode k = SDL_GetKeyFromName(std::string(name).c_str());
    while (k == SDLK_UNKNOWN) {
        const size_t plus = name.find('+');
        // No plus, a leading plus or a trailing one leaves no modifier and key to separate, so the
        // name is reported as unknown below. With "ctrl++" the first plus is at 4 of 6 characters:
        // "ctrl" is cut off and "+" remains, which is a key.
        if (plus == std::string_view::npos || plus == 0 || plus + 1 == name.size()) break;
        std::string prefix(name.substr(0, plus));
        std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        const uint8_t mod = prefix == "ctrl"    ? MOD_CTRL
                            : prefix == "alt"   ? MOD_ALT
                            : prefix == "shift" ? MOD_SHIFT
                            : prefix == "meta"  ? MOD_META
                                                : MOD_NONE;
        if (mod == MOD_NONE)
            return c.fail(fmt::format("unknown key modifier '{}' in '{}' (ctrl, alt, shift or meta)",
                                      escape_bytes(name.substr(0, plus)), escape_bytes(v[0].text)));
        // Modifiers are combined as bits, so their order does not matter and naming one twice
        // changes nothing.
        mods |= mod;
        name.remove_prefix(plus + 1);
        k = SDL_GetKeyFromName(std::string(name).c_str());
    }
    if (k == SDLK_UNKNOWN) return c.fail(fmt::format("unknown key '{}'", escape_bytes(v[0].text)));
    // For the key command both events are separate steps without a wait between them, so press and
    // release fall in the same frame, in this order. Each carries the modifiers as flags; no
    // events are made for the modifier keys themselves.
    if (down) c.input(InputEvent::key_event(k, true, mods));
    if (up) c.input(InputEvent::key_event(k, false, mods));
    return true;
}

struct EngineRow {
    ScenarioCommandShape shape;
    Build build;
};

const std::vector<EngineRow>& engine_rows() {
    // Built once on first use and never changed afterwards, so the row pointers taken in
    // parse_scenario stay valid. The lambdas capture nothing, which is what lets them convert to
    // the plain function pointer Build.
    static const std::vector<EngineRow> rows = {
        {{"wait", {real("SECONDS", 0, MAX_WAIT_SECONDS)}, false, "let game time pass"},
         [](Context& c, const Values& v) {
             ScenarioStep s;
             s.kind = ScenarioStep::Kind::WaitSeconds;
             s.seconds = v[0].number;
             // A wait of zero adds no step, so the commands around it stay in the same frame.
             if (s.seconds > 0) c.push(s);
             return true;
         }},
        {{"wait_frames", {integer("N", 0, MAX_WAIT_FRAMES)}, false, "let N frames pass"},
         [](Context& c, const Values& v) {
             ScenarioStep s;
             s.kind = ScenarioStep::Kind::WaitFrames;
             // The upper bound is 5184000 frames, which fits an int.
             s.frames = static_cast<int>(v[0].number);
             if (s.frames > 0) c.push(s);
             return true;
         }},
        {{"key", {word("NAME")}, false, "press and release a key, with modifiers as in ctrl+Z"},
         [](Context& c, const Values& v) { return build_key(c, v, true, true); }},
        {{"key_down", {word("NAME")}, false, "press a key"},
         [](Context& c, const Values& v) { return build_key(c, v, true, false); }},
        {{"key_up", {word("NAME")}, false, "release a key"},
         [](Context& c, const Values& v) { return build_key(c, v, false, true); }},
        {{"mouse_down", {button(), x("X"), y("Y")}, false, "press a mouse button"},
         [](Context& c, const Values& v) {
             // Sends a motion first if the pointer is elsewhere, so the press arrives where the
             // pointer already is. Afterwards c.pointer equals the given point.
             c.move_to(point(v, 1));
             c.input(InputEvent::mouse_button(button_of(v[0].text), true, c.pointer));
             return true;
         }},
        {{"mouse_up", {button(), x("X"), y("Y")}, false, "release a mouse button"},
         [](Context& c, const Values& v) {
             c.move_to(point(v, 1));
             c.input(InputEvent::mouse_button(button_of(v[0].text), false, c.pointer));
             return true;
         }},
        {{"mouse_move", {x("X"), y("Y")}, false, "pointer motion"},
         [](Context& c, const Values& v) {
             const glm::vec2 at = point(v, 0);
             // Unlike move_to, this sends the event even when the pointer is already there, with a
             // delta of zero.
             c.input(InputEvent::mouse_motion(at, at - c.pointer));
             c.pointer = at;
             return true;
         }},
        {{"drag",
          {button(), x("X1"), y("Y1"), x("X2"), y("Y2"), integer("FRAMES", 1, MAX_REPEAT_FRAMES, true)},
          false,
          "press, move in equal steps one a frame, release"},
         [](Context& c, const Values& v) {
             ScenarioStep s;
             s.kind = ScenarioStep::Kind::Drag;
             s.button = button_of(v[0].text);
             s.from = point(v, 1);
             s.to = point(v, 3);
             // FRAMES is the sixth value, at index 5, and is present only if the script gave it;
             // otherwise the drag takes 10 moves.
             s.frames = v.size() > 5 ? static_cast<int>(v[5].number) : 10;
             // The drag is expanded during play, when the parser's pointer is long gone, so the
             // step records whether a motion must come first and where it starts from. The pointer
             // then jumps to the end point, from which the next command measures its delta.
             s.move_first = s.from != c.pointer;
             s.pointer_before = c.pointer;
             c.pointer = s.to;
             c.push(s);
             return true;
         }},
        {{"wheel",
          {choice("DIRECTION", {"up", "down"}), integer("STEPS", 1, MAX_REPEAT_FRAMES, true), x("X", true),
           y("Y", true)},
          false,
          "wheel steps, one a frame"},
         [](Context& c, const Values& v) {
             // The count check accepts one to four words here, since three of the arguments are
             // optional. Three words would mean an X without its Y, which only this line can
             // refuse.
             if (v.size() == 3) return c.fail("wheel position needs both X and Y");
             ScenarioStep s;
             s.kind = ScenarioStep::Kind::Wheel;
             s.button = v[0].text == "up" ? MouseButton::WheelUp : MouseButton::WheelDown;
             s.frames = v.size() > 1 ? static_cast<int>(v[1].number) : 1;
             // Without a position the wheel turns where the script last left the pointer.
             s.from = v.size() == 4 ? point(v, 2) : c.pointer;
             c.push(s);
             return true;
         }},
        {{"touch_down", {finger(), x("X"), y("Y")}, false, "a finger touches"},
         [](Context& c, const Values& v) {
             // Touches leave c.pointer alone, so a mouse command after them still measures from
             // the last mouse position.
             c.input(InputEvent::touch(static_cast<int>(v[0].number), true, point(v, 1)));
             return true;
         }},
        {{"touch_up", {finger(), x("X"), y("Y")}, false, "a finger lifts"},
         [](Context& c, const Values& v) {
             c.input(InputEvent::touch(static_cast<int>(v[0].number), false, point(v, 1)));
             return true;
         }},
        {{"touch_drag",
          {finger(), x("X1"), y("Y1"), x("X2"), y("Y2"), integer("FRAMES", 1, MAX_REPEAT_FRAMES, true)},
          false,
          "a finger that is down moves"},
         [](Context& c, const Values& v) {
             ScenarioStep s;
             s.kind = ScenarioStep::Kind::TouchDrag;
             s.finger = static_cast<int>(v[0].number);
             s.from = point(v, 1);
             s.to = point(v, 3);
             s.frames = v.size() > 5 ? static_cast<int>(v[5].number) : 10;
             c.push(s);
             return true;
         }},
        {{"pan", {real("DX", -MAX_PAN, MAX_PAN), real("DY", -MAX_PAN, MAX_PAN)}, false, "trackpad pan gesture"},
         [](Context& c, const Values& v) {
             c.input(InputEvent::pan({static_cast<float>(v[0].number), static_cast<float>(v[1].number)}));
             return true;
         }},
        {{"magnify", {real("FACTOR", 0.01, 100.0)}, false, "trackpad pinch"},
         [](Context& c, const Values& v) {
             c.input(InputEvent::magnify(static_cast<float>(v[0].number)));
             return true;
         }},
        {{"screenshot", {path("PATH")}, false, "write the frame as a PNG"},
         [](Context& c, const Values& v) {
             ScenarioAction a;
             a.kind = ScenarioAction::Kind::Screenshot;
             a.path = v[0].text;
             c.action(std::move(a));
             return true;
         }},
        {{"quit", {}, false, "end the program"},
         [](Context& c, const Values&) {
             ScenarioAction a;
             a.kind = ScenarioAction::Kind::Quit;
             c.action(std::move(a));
             return true;
         }},
    };
    return rows;
}

// Builds the text shown when the number of arguments is wrong. Choices are spelled out and
// optional arguments bracketed, as in "wheel up|down [STEPS] [X] [Y] (wheel steps, one a frame)".
std::string usage(const ScenarioCommandShape& shape) {
    std::string u = shape.name;
    for (const ScenarioArgShape& a : shape.args) {
        std::string shown = a.name;
        if (a.kind == Kind::Choice) {
            shown.clear();
            for (const std::string& c : a.choices) {
                if (!shown.empty()) shown += '|';
                shown += c;
            }
        }
        u += ' ';
        if (a.optional) u += '[';
        u += shown;
        if (a.optional) u += ']';
    }
    if (!shape.help.empty()) {
        u += " (";
        u += shape.help;
        u += ')';
    }
    return u;
}

// A number as text: at most 17 significant digits, so a bound reads "86400", not "86400.000000".
std::string number_text(double v) {
    return fmt::format("{}", v);
}

// Reads one argument word against its shape into `out`.
bool read_arg(Context& c, const ScenarioArgShape& a, const std::string& w, int width, int height, ScenarioValue& out) {
    // The original word is kept for every kind: choices, words and paths are read from text later,
    // while numbers fill the number field as well.
    out.text = w;
    const std::string quoted = fmt::format("'{}'", escape_bytes(w));
    switch (a.kind) {
        case Kind::Word:
        case Kind::Path:
            return true;
        case Kind::Choice:
            // The match is exact, so "Left" is refused where "left" is expected.
            if (std::find(a.choices.begin(), a.choices.end(), w) != a.choices.end()) return true;
            {
                std::string list;
                for (const std::string& ch : a.choices) {
                    if (!list.empty()) list += ", ";
                    list += ch;
                }
                return c.fail(fmt::format("{} is not a {} ({})", quoted, a.name, list));
            }
        case Kind::Integer: {
            long long n = 0;
            const char* end = w.data() + w.size();
            auto [p, ec] = std::from_chars(w.data(), end, n);
            // Range errors are told apart from malformed words. A number too large for long long
            // and one beyond the bounds both get the range message, while "5.5" stops at the
            // point, leaves p short of the end and is reported below as not whole.
            if (ec == std::errc::result_out_of_range || (ec == std::errc() && p == end && (n < a.min || n > a.max)))
                return c.fail(fmt::format("{} is out of range for {} ({} to {})", quoted, a.name, number_text(a.min),
                                          number_text(a.max)));
            if (ec != std::errc() || p != end) return c.fail(fmt::format("{} is not a whole number", quoted));
            out.number = static_cast<double>(n);
            return true;
        }
        case Kind::Real:
        case Kind::WindowX:
        case Kind::WindowY: {
            double v = 0;
            const char* end = w.data() + w.size();
            auto [p, ec] = std::from_chars(w.data(), end, v);
            // An overflow such as "1e999" is let through here because it is spelled as a number;
            // the next check refuses it, together with "inf" and "nan", which from_chars accepts.
            if ((ec != std::errc() && ec != std::errc::result_out_of_range) || p != end)
                return c.fail(fmt::format("{} is not a number", quoted));
            if (ec == std::errc::result_out_of_range || !std::isfinite(v))
                return c.fail(fmt::format("{} is not a finite number", quoted));
            if (a.kind == Kind::Real) {
                if (v < a.min || v > a.max)
                    return c.fail(fmt::format("{} is out of range for {} ({} to {})", quoted, a.name,
                                              number_text(a.min), number_text(a.max)));
                out.number = v;
                return true;
            }
            // Checked as the float the event carries: 959.99999 rounds to 960 and lies outside.
            const float f = static_cast<float>(v);
            const int limit = a.kind == Kind::WindowX ? width : height;
            // The far edge is excluded: in a window 1280 wide, 0 is the first valid X and 1280 is
            // already outside.
            if (!(f >= 0.0f && f < static_cast<float>(limit)))
                return c.fail(fmt::format("{} {} is outside the {}x{} window", a.name, quoted, width, height));
            out.number = f;
            return true;
        }
    }
    return false;
}

// Splits a line at blanks (space, tab, carriage return, vertical tab, form feed).
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        // With blanks at the end of the line, start reaches the line's size and equals i below, so
        // no empty word is added.
        const size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

}  // namespace

std::string escape_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
        // signed. The backslash is escaped too, so a literal one in the text cannot be mistaken
        // for the start of an escape.
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            out += ch;
        } else {
            out += fmt::format("\\x{:02X}", b);
        }
    }
    return out;
}

// Copies the shapes out of the engine's table without their build functions, so a caller can list
// the commands but not run them.
const std::vector<ScenarioCommandShape>& engine_scenario_commands() {
    static const std::vector<ScenarioCommandShape> shapes = [] {
        std::vector<ScenarioCommandShape> s;
        for (const EngineRow& r : engine_rows()) s.push_back(r.shape);
        return s;
    }();
    return shapes;
}

ScenarioParseResult parse_scenario(std::string_view text, int window_width, int window_height,
                                   const std::vector<ScenarioCommandShape>& game_commands) {
    ScenarioParseResult result;
    // The pointer is taken to start at the middle of the window, so the first motion's delta is
    // measured from there: moving to 100, 100 in an 800x600 window gives -300, -200.
    Context c{result.steps, {window_width * 0.5f, window_height * 0.5f}, 0, {}};
    // A script is accepted whole or not at all: steps gathered before the error are dropped, so a
    // broken script never plays halfway.
    const auto refuse = [&] {
        result.error = c.error;
        result.steps.clear();
        return result;
    };

    // Skips a UTF-8 byte order mark, which would otherwise become part of the first command's
    // name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        // For a last line without a newline this lands one past the end, which also stops the
        // loop.
        pos = eol + 1;
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in an editor.
        ++c.line;
        // Checked before comments are cut off, so a NUL inside a comment is refused as well.
        if (line.find('\0') != std::string_view::npos) {
            c.fail("a NUL byte is not allowed in a script");
            return refuse();
        }
        // A hash starts a comment even in the middle of a word, so a path argument cannot contain
        // one.
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string> words = split_words(line);
        if (words.empty()) continue;
        const std::string& name = words[0];

        const EngineRow* row = nullptr;
        for (const EngineRow& r : engine_rows())
            if (r.shape.name == name) row = &r;
        const ScenarioCommandShape* shape = row ? &row->shape : nullptr;
        if (!shape) {
            // The game's list is consulted only when the engine has no such command, so an engine
            // command wins over a game command of the same name.
            for (const ScenarioCommandShape& g : game_commands)
                if (g.name == name) shape = &g;
        }
        if (!shape) {
            c.fail(fmt::format("unknown command '{}'", escape_bytes(name)));
            return refuse();
        }

        const size_t given = words.size() - 1;
        // Values are matched to arguments by position, so optional arguments have to come last in
        // a shape; a required one after them could be left without its value.
        const size_t required = static_cast<size_t>(std::count_if(
            shape->args.begin(), shape->args.end(), [](const ScenarioArgShape& a) { return !a.optional; }));
        if (given < required || given > shape->args.size()) {
            c.fail(fmt::format("'{}' expects: {}", name, usage(*shape)));
            return refuse();
        }
        Values values(given);
        for (size_t i = 0; i < given; ++i) {
            if (!read_arg(c, shape->args[i], words[i + 1], window_width, window_height, values[i])) return refuse();
        }

        if (row) {
            if (!row->build(c, values)) return refuse();
        } else {
            // A game command is not interpreted here. Its name and checked values travel in the
            // action for the game to carry out during play.
            ScenarioAction a;
            a.kind = ScenarioAction::Kind::Command;
            a.command = name;
            a.values = std::move(values);
            a.waits = shape->waits;
            c.action(std::move(a));
        }
    }
    return result;
}

std::string read_scenario_file(const std::filesystem::path& path, std::string& text) {
    text.clear();
    // Only a regular file is read: a pipe, a device or a folder is refused at once instead of blocking.
    std::vector<uint8_t> bytes;
    std::string error;
    // Asking for one byte more than the limit shows that a file is too long without reading all of
    // it. A file of exactly the limit passes.
    switch (read_file_prefix(path, MAX_SCENARIO_BYTES + 1, bytes, &error)) {
        case ReadStatus::Missing:
            return fmt::format("no scenario {}", escape_bytes(path.string()));
        case ReadStatus::Failed:
            return escape_bytes(error);  // names the file and why
        case ReadStatus::Read:
            break;
    }
    if (bytes.size() > MAX_SCENARIO_BYTES)
        return fmt::format("{}: a scenario is at most {} bytes", escape_bytes(path.string()), MAX_SCENARIO_BYTES);
    text.assign(bytes.begin(), bytes.end());
    // The return value is the error message, so an empty string means success.
    return {};
}

ScenarioParseResult load_scenario(const std::filesystem::path& path, int window_width, int window_height,
                                  const std::vector<ScenarioCommandShape>& game_commands) {
    std::string text;
    ScenarioParseResult r;
    r.error = read_scenario_file(path, text);
    if (!r.ok()) return r;
    return parse_scenario(text, window_width, window_height, game_commands);
}

// Plays one frame's share of a step and returns true when the step is finished. sub_ counts the
// frames already spent on it; advance resets it to zero before the next step.
bool ScenarioPlayer::_play_step(const ScenarioStep& s, std::vector<ScenarioAction>& due) {
    const auto input = [&](const InputEvent& e) {
        ScenarioAction a;
        a.event = e;
        a.line = s.line;
        due.push_back(a);
    };
    // Each position is worked out from the two ends instead of adding up small moves, so rounding
    // does not build up. From 0 to 100 in 10 frames, the third move goes to 30 with a delta of 10.
    const auto along = [&](int i) { return s.from + (s.to - s.from) * (static_cast<float>(i) / s.frames); };
    switch (s.kind) {
        case ScenarioStep::Kind::Action:
            due.push_back(s.action);
            return true;
        case ScenarioStep::Kind::WaitSeconds:
            // The step only starts the countdown and is finished at once; advance sees the
            // counter, leaves its loop and serves the wait from the next call on.
            wait_left_ = s.seconds;
            return true;
        case ScenarioStep::Kind::WaitFrames:
            frames_left_ = s.frames;
            return true;
        case ScenarioStep::Kind::Drag:
            // Frame 0 presses, frames 1..N move, frame N + 1 releases (and goes on with the next steps).
            if (sub_ == 0) {
                // The motion must precede the press so that the button goes down at the start
                // point. Both belong to the same frame.
                if (s.move_first) input(InputEvent::mouse_motion(s.from, s.from - s.pointer_before));
                input(InputEvent::mouse_button(s.button, true, s.from));
            } else if (sub_ <= s.frames) {
                input(InputEvent::mouse_motion(along(sub_), along(sub_) - along(sub_ - 1)));
            } else {
                // With 10 moves a drag covers 12 frames: one for the press, ten for the motion and
                // one for the release.
                input(InputEvent::mouse_button(s.button, false, s.to));
                return true;
            }
            ++sub_;
            return false;
        case ScenarioStep::Kind::TouchDrag:
            // Frames 1..N move; the next steps join frame N.
            if (sub_ > 0) input(InputEvent::touch_drag(s.finger, along(sub_), along(sub_) - along(sub_ - 1)));
            // Frame 0 sends nothing, so a touch_down played in that frame is separated from the
            // first move by a frame.
            if (sub_ == s.frames) return true;
            ++sub_;
            return false;
        case ScenarioStep::Kind::Wheel:
            input(InputEvent::mouse_button(s.button, true, s.from));
            input(InputEvent::mouse_button(s.button, false, s.from));
            // Each wheel step is a press and a release in one frame. Three steps take three calls,
            // and the step that follows joins the third.
            if (++sub_ >= s.frames) return true;
            return false;
    }
    return true;
}

std::vector<ScenarioAction> ScenarioPlayer::advance(double frame_seconds) {
    std::vector<ScenarioAction> due;
    // A wait of 3 set in one call counts down to 2, 1 and 0 in the next three, and the third of
    // these goes on with the script. The decrement sits behind the first test so that the counter
    // never drops below zero.
    if (frames_left_ > 0 && --frames_left_ > 0) return due;
    if (wait_left_ > 0.0) {
        wait_left_ -= frame_seconds;
        // Tolerate the rounding of summed 1/60 s frames.
        if (wait_left_ > 1e-9) return due;
        // Time beyond the end of the wait is dropped, not credited to the next wait.
        wait_left_ = 0.0;
    }
    // Asked once a frame, after the timed waits have run out. Once it answers true it is cleared,
    // so it is not asked again.
    if (hold_) {
        if (!hold_()) return due;
        hold_ = nullptr;
    }
    while (next_ < steps_.size()) {
        const ScenarioStep& s = steps_[next_];
        // next_ and sub_ are left as they are, so the following call resumes the same step at its
        // next frame.
        if (!_play_step(s, due)) return due;  // the step goes on next frame
        ++next_;
        sub_ = 0;
        // A wait that has just begun ends the frame here; without this the steps after it would be
        // sent in the same frame.
        if (frames_left_ > 0 || wait_left_ > 0.0) break;
        // A waiting action is the last one returned in its frame. Later steps stay back until the
        // next call, which consults hold_ first if one is set.
        if (s.kind == ScenarioStep::Kind::Action && s.action.waits) break;
    }
    return due;
}

}  // namespace verdantia::engine
