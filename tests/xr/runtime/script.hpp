#pragma once
// The scripted runtime's script: what the headset offers (set-up lines) and what happens when (timed
// lines). One command a line, `#` starts a comment. Pure parsing, no OpenXR state.
//
//   set-up:  no_headset | withhold EXT | formats NAME... | eye_size W H | refresh HZ [RATES...]
//            gl_min MAJOR.MINOR | fail CALL RESULT | stage off | realtime
//   timed:   at FRAME CMD, CMD one of
//            head X Y Z [YAW PITCH ROLL] | head on|off
//            hand left|right on|off | hand left|right X Y Z [YAW PITCH ROLL]
//            input left|right PATH VALUE
//            session focus|unfocus|hide|stop|restart|exit|lose
//            recentre | capture PREFIX
// Positions in metres in the stage space (floor at y = 0), angles in degrees.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace verdantia::xrtest {

enum class CommandKind { Head, HeadTracking, Hand, HandTracking, Input, Session, Recentre, Capture };

/// One timed command (or one line given live through the runtime's command function).
struct Command {
    CommandKind kind = CommandKind::Head;
    int hand = 0;            // 0 left, 1 right (Hand, HandTracking, Input)
    float position[3] = {};  // metres (Head, Hand)
    float angles[3] = {};    // yaw, pitch, roll in degrees (Head, Hand)
    bool on = true;          // HeadTracking, HandTracking
    std::string text;        // Input: the component ("trigger/value"); Session: the verb; Capture: the prefix
    float value = 0.0f;      // Input
};

struct TimedCommand {
    int64_t frame = 0;
    Command command;
};

struct Script {
    bool headset = true;
    std::vector<std::string> withheld;  // extension names not offered
    std::vector<int64_t> formats;       // GL internal formats offered, in order of preference
    int eye_width = 480, eye_height = 480;
    float refresh = 72.0f;     // the present display refresh rate in Hz (0: none reported)
    std::vector<float> rates;  // the supported rates; empty: none reported
    int gl_min_major = 3, gl_min_minor = 3;
    std::map<std::string, std::string> failures;  // call name -> result name it returns every time
    bool stage = true;
    bool realtime = false;            // frames paced by the clock, not only by the counter
    std::vector<TimedCommand> timed;  // in the order written; stable-sorted by frame
};

/// Parses one command (the part after `at FRAME`). False with `error` set on a bad line.
bool parse_command(const std::string& line, Command& out, std::string& error);
/// Parses a whole script. False with `error` set to "line N: ..." on the first bad line.
bool parse_script(const std::string& text, Script& out, std::string& error);
/// The GL internal format named GL_..., or -1.
int64_t gl_format_from_name(const std::string& name);
/// The name of a GL internal format the runtime knows, or a hexadecimal number.
std::string gl_format_name(int64_t format);

}  // namespace verdantia::xrtest
