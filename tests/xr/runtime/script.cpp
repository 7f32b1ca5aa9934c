/*
 * Turns the text of a runtime script into a Script value, and maps GL internal format names to
 * numbers and back. parse_script takes the text line by line, splits each line into words and
 * either fills a set-up field or, for an `at` line, hands the words after the frame number to
 * parse_command, which can also be called directly with a single command. Both build a local value
 * and assign the caller's output as the last step, so refused input leaves that output untouched
 * and only sets `error`. Validation of numbers, poses and hands sits in small helpers that report
 * failure through their return value.
 */
#include "script.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace verdantia::xrtest {
namespace {

struct FormatName {
    const char* name;
    int64_t value;
};
// Searched from the top in both directions, so names and values must each stay unique for a name
// to survive the round trip. A `formats` line accepts only names listed here, and the values must
// not be negative because -1 means not found.
constexpr FormatName FORMATS[] = {
    {"GL_SRGB8_ALPHA8", 0x8C43},
    {"GL_RGBA8", 0x8058},
    {"GL_RGBA16F", 0x881A},
    {"GL_RGB10_A2", 0x8059},
    {"GL_RGBA32F", 0x8814},
    {"GL_R11F_G11F_B10F", 0x8C3A},
    {"GL_RGB16F", 0x881B},
    {"GL_SRGB8", 0x8C41},
    {"GL_DEPTH_COMPONENT24", 0x81A6},
    {"GL_DEPTH_COMPONENT32F", 0x8CAC},
    {"GL_DEPTH24_STENCIL8", 0x88F0},
};

// The whole word must be a number: for "1.5x" strtof stops at the x, `end` falls short of the
// string's end and the word is refused. errno is cleared first because strtof sets it on a range
// error but does not reset it on success. `out` is written only on success.
bool to_float(const std::string& s, float& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size()) return false;
    out = v;
    return true;
}

// Same checks as to_float. Base 10 is fixed, so "010" reads as ten and "0x10" is refused at the x.
bool to_int(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end != s.c_str() + s.size()) return false;
    out = v;
    return true;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    // Without a '#', find gives npos and substr keeps the whole line. The cut also applies inside
    // a word: "shots/a#1" becomes "shots/a". Extraction splits on any whitespace, so a carriage
    // return at the line's end disappears too.
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

int hand_of(const std::string& w) {
    return w == "left" ? 0 : w == "right" ? 1 : -1;
}

// X Y Z [YAW PITCH ROLL] from words[first..]; the angles may also come as "yaw A pitch B roll C".
bool read_pose(const std::vector<std::string>& w, size_t first, float (&pos)[3], float (&ang)[3], std::string& error) {
    // The subtraction is unsigned, so `first` must not exceed the word count. The callers ensure
    // it: `head` passes 1 with at least one word present, `hand` passes 2 after checking for
    // three. The remaining count alone then selects the form: 3 is position only, 6 adds bare
    // angles, 9 adds labelled ones.
    const size_t n = w.size() - first;
    if (n != 3 && n != 6 && n != 9) {
        error = "expected X Y Z [YAW PITCH ROLL]";
        return false;
    }
    for (int i = 0; i < 3; ++i)
        if (!to_float(w[first + i], pos[i])) {
            error = "not a number: " + w[first + i];
            return false;
        }
    // The three-word form leaves the angles at zero. Like the position, they may be half written
    // when a later word fails, which is harmless as the callers pass fields of a local Command.
    ang[0] = ang[1] = ang[2] = 0.0f;
    if (n == 6) {
        for (int i = 0; i < 3; ++i)
            if (!to_float(w[first + 3 + i], ang[i])) {
                error = "not a number: " + w[first + 3 + i];
                return false;
            }
    } else if (n == 9) {
        const char* names[3] = {"yaw", "pitch", "roll"};
        // Labels and values alternate after the position. With `first` at 1, the labels are words
        // 4, 6 and 8 and the values words 5, 7 and 9. The order yaw, pitch, roll is fixed.
        for (int i = 0; i < 3; ++i)
            if (w[first + 3 + 2 * i] != names[i] || !to_float(w[first + 4 + 2 * i], ang[i])) {
                error = "expected yaw A pitch B roll C";
                return false;
            }
    }
    return true;
}

}  // namespace

int64_t gl_format_from_name(const std::string& name) {
    for (const FormatName& f : FORMATS)
        if (name == f.name) return f.value;
    return -1;
}

std::string gl_format_name(int64_t format) {
    for (const FormatName& f : FORMATS)
        if (format == f.value) return f.name;
    char buf[32];
    // The longest result is "0x", sixteen digits and the terminator, 19 characters, so the buffer
    // has room. The cast prints a negative value as its two's complement bits.
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(format));
    return buf;
}

bool parse_command(const std::string& line, Command& out, std::string& error) {
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) {
        error = "empty command";
        return false;
    }
    // Fields that a command kind does not use keep their defaults from the struct.
    Command c;
    const std::string& verb = w[0];
    if (verb == "head") {
        // Only the exact two-word form is a tracking switch. Everything else is read as a pose, so
        // "head maybe" reports that X Y Z was expected.
        if (w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            c.kind = CommandKind::HeadTracking;
            c.on = w[1] == "on";
        } else {
            c.kind = CommandKind::Head;
            if (!read_pose(w, 1, c.position, c.angles, error)) return false;
        }
    } else if (verb == "hand") {
        // The size test comes first, so w[1] and w[2] exist by the time they are read.
        if (w.size() < 3 || (c.hand = hand_of(w[1])) < 0) {
            error = "expected hand left|right on|off|X Y Z ...";
            return false;
        }
        if (w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
            c.kind = CommandKind::HandTracking;
            c.on = w[2] == "on";
        } else {
            c.kind = CommandKind::Hand;
            if (!read_pose(w, 2, c.position, c.angles, error)) return false;
        }
    } else if (verb == "input") {
        if (w.size() != 4 || (c.hand = hand_of(w[1])) < 0 || !to_float(w[3], c.value)) {
            error = "expected input left|right PATH VALUE";
            return false;
        }
        c.kind = CommandKind::Input;
        c.text = w[2];
    } else if (verb == "session") {
        static const char* verbs[] = {"focus", "unfocus", "hide", "stop", "restart", "exit", "lose"};
        // Checked against the list here, so the text of a Session command is one of these seven
        // words.
        if (w.size() != 2 ||
            std::none_of(std::begin(verbs), std::end(verbs), [&](const char* v) { return w[1] == v; })) {
            error = "expected session focus|unfocus|hide|stop|restart|exit|lose";
            return false;
        }
        c.kind = CommandKind::Session;
        c.text = w[1];
    } else if (verb == "recentre") {
        if (w.size() != 1) {
            error = "recentre takes nothing";
            return false;
        }
        c.kind = CommandKind::Recentre;
    } else if (verb == "capture") {
        if (w.size() != 2) {
            error = "expected capture PREFIX";
            return false;
        }
        c.kind = CommandKind::Capture;
        c.text = w[1];
    } else {
        error = "unknown command: " + verb;
        return false;
    }
    out = c;
    return true;
}

bool parse_script(const std::string& text, Script& out, std::string& error) {
    Script s;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank and comment lines count as well, so the number in an error matches the line in the
        // script text.
        ++number;
        const std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        std::string why;
        const std::string& verb = w[0];
        bool ok = true;
        // Each condition includes the word count, so a known verb with the wrong number of words,
        // such as "eye_size 640", ends in the last branch as malformed.
        if (verb == "no_headset" && w.size() == 1) {
            s.headset = false;
        } else if (verb == "withhold" && w.size() == 2) {
            s.withheld.push_back(w[1]);
        } else if (verb == "formats" && w.size() >= 2) {
            // A later `formats` line replaces an earlier one, whereas `withhold` lines add up. The
            // written order is kept as the order of preference.
            s.formats.clear();
            for (size_t i = 1; i < w.size() && ok; ++i) {
                const int64_t f = gl_format_from_name(w[i]);
                if (f < 0) {
                    ok = false;
                    why = "unknown format " + w[i];
                } else {
                    s.formats.push_back(f);
                }
            }
        } else if (verb == "eye_size" && w.size() == 3) {
            int64_t a = 0, b = 0;
            // The range is checked on the 64-bit values, before they are narrowed to int.
            ok = to_int(w[1], a) && to_int(w[2], b) && a > 0 && b > 0 && a <= 8192 && b <= 8192;
            if (ok) {
                s.eye_width = static_cast<int>(a);
                s.eye_height = static_cast<int>(b);
            } else {
                why = "expected eye_size W H (1..8192)";
            }
        } else if (verb == "refresh" && w.size() >= 2) {
            // The first number is the present rate and may be 0; the others form the supported
            // list and must be above 0. "refresh 60" therefore leaves the list empty, and the
            // present rate need not appear in it.
            s.rates.clear();
            ok = to_float(w[1], s.refresh) && s.refresh >= 0.0f;
            for (size_t i = 2; i < w.size() && ok; ++i) {
                float r = 0.0f;
                ok = to_float(w[i], r) && r > 0.0f;
                s.rates.push_back(r);
            }
            if (!ok) why = "expected refresh HZ [RATES...]";
        } else if (verb == "gl_min" && w.size() == 2) {
            const size_t dot = w[1].find('.');
            int64_t major = 0, minor = 0;
            // The dot test comes first, so the substr calls run only with a real position. "4.6"
            // gives 4 and 6, "4" has no dot, and "4.6.1" fails because "6.1" is not an integer.
            ok = dot != std::string::npos && to_int(w[1].substr(0, dot), major) && to_int(w[1].substr(dot + 1), minor);
            if (ok) {
                s.gl_min_major = static_cast<int>(major);
                s.gl_min_minor = static_cast<int>(minor);
            } else {
                why = "expected gl_min MAJOR.MINOR";
            }
        } else if (verb == "fail" && w.size() == 3) {
            s.failures[w[1]] = w[2];
        } else if (verb == "stage" && w.size() == 2 && w[1] == "off") {
            s.stage = false;
        } else if (verb == "realtime" && w.size() == 1) {
            s.realtime = true;
        } else if (verb == "at" && w.size() >= 3) {
            TimedCommand t;
            ok = to_int(w[1], t.frame) && t.frame >= 0;
            if (!ok) {
                why = "expected at FRAME CMD, FRAME >= 0";
            } else {
                std::string rest;
                // Rejoined with single spaces, since parse_command splits the text again. "at 5
                // head  0 1 2 # x" passes on "head 0 1 2".
                for (size_t i = 2; i < w.size(); ++i) rest += (i > 2 ? " " : "") + w[i];
                ok = parse_command(rest, t.command, why);
                if (ok) s.timed.push_back(t);
            }
        } else {
            ok = false;
            why = "unknown or malformed line";
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // Stability matters: commands for the same frame stay in the order they were written.
    std::stable_sort(s.timed.begin(), s.timed.end(),
                     [](const TimedCommand& a, const TimedCommand& b) { return a.frame < b.frame; });
    out = std::move(s);
    return true;
}

}  // namespace verdantia::xrtest
