// End to end on the first screen: the home menu with --start home, "Enter Sanctuary" in the script's
// first frame, the loading card through a carve, the erosion loader at night, the fullscreen choice
// kept in the data folder across runs, and the first screen of a headless run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// Opened in binary so the settings file is compared byte for byte, line ends included. A file that
// cannot be opened gives an empty string, which then fails the comparison in the caller.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "visible 1" of a `ui_state` line, or "text \"...\"" and the like: the part after `key `.
std::string field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + " ");
    if (at == std::string::npos) return "<none>";
    // Skips the key and its two spaces: for " visible 1" that is 7 + 2 = 9 characters past the
    // match, on the "1".
    const size_t from = at + key.size() + 2;
    // A quoted value runs to its closing quote, so a label with spaces stays whole. Both quotes
    // are kept, which is why the expected texts below carry escaped ones.
    if (line[from] == '"') return line.substr(from, line.find('"', from + 1) - from + 1);
    // For the last value of a line find returns npos; the count is then huge and substr cuts it at
    // the end of the line.
    return line.substr(from, line.find(' ', from) - from);
}

// One run yields the whole story, and the checks pick its `ui_state` lines by position. Adding or
// removing a `ui_state` in the script shifts the indices after it: 0 to 7 cover the menu, the card
// and the arrival, 8 to 27 the new rock, 28 to 30 the night and the way home.
TEST(HeadlessHome, EnteringInTheFirstFrameShowsTheCardAt15ThenTheDioramaANewRocksStatusesAndTheNightLoader) {
    const fs::path dir = fresh_dir("home");
    std::string script =
        "ui_state home_menu\n"
        "ui_state btn_enter\n"
        "ui_state action_dock\n"
        "ui_click btn_enter\n"
        "ui_state loading_progress\n"
        "ui_state loading_label\n"
        "wait_landscape\n"
        "wait_ui\n"
        "ui_state home_menu\n"
        "ui_state loading_overlay\n"
        "ui_state action_dock\n"
        "ui_click btn_new_shape\n";
    // Samples the label before each of 20 single-frame waits, so the first status is caught in the
    // frame of the click and the later ones as they change.
    for (int i = 0; i < 20; ++i) script += "ui_state loading_label\nwait_frames 1\n";
    script +=
        "wait_landscape\n"
        "wait_ui\n"
        "ui_click btn_epoch\n"
        "wait 2.4\n"  // night has fallen (1.8 s) and the erosion runs
        "ui_state erosion_loader\n"
        "ui_tap 480 480\n"  // the loader lets the press through
        "wait_epoch\n"
        "wait 0.5\n"
        "ui_state erosion_loader\n"
        "ui_click btn_home\n"
        "ui_state home_menu\n"
        "home\n";
    // The start has to be named, since a headless run opens in the diorama otherwise. With this
    // size the tap at 480 480 lands in the middle of the frame.
    const ProcessResult r =
        run_headless_script(dir, script, {"--lockstep", "--seed", "1", "--size", "960x960", "--start", "home"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<std::string> states = lines_starting(r.out, "ui_state ");
    // 8 states before the new rock, 20 samples and 3 after it. This must stop the test on a
    // mismatch, as the fixed indices below would run past the end.
    ASSERT_EQ(states.size(), 31u) << r.out;
    // The first frame: the menu, before any rock.
    EXPECT_EQ(field(states[0], "visible"), "1");
    EXPECT_EQ(field(states[1], "visible"), "1");
    EXPECT_EQ(field(states[2], "visible"), "0") << "no dock behind the menu";
    EXPECT_NE(r.out.find("ui_click btn_enter -> btn_enter\n"), std::string::npos) << r.out;
    // No wait stands between the click and this reading, so 15 is the value the card opens with.
    EXPECT_EQ(field(states[3], "value"), "15");
    EXPECT_EQ(field(states[4], "text"), "\"Sculpting mountain massif...\"");
    // In the diorama.
    EXPECT_EQ(field(states[5], "visible"), "0") << "the menu has gone";
    EXPECT_EQ(field(states[6], "visible"), "0") << "the card has gone";
    EXPECT_EQ(field(states[7], "visible"), "1");
    EXPECT_EQ(field(states[7], "opacity"), "1.00");
    // A new rock: the statuses of its carve, in order.
    std::vector<std::string> statuses;
    // Folds runs of equal samples into one entry. A status that came back after another would be
    // listed twice and fail the comparison.
    for (size_t i = 8; i < 28; ++i) {
        const std::string text = field(states[i], "text");
        if (statuses.empty() || statuses.back() != text) statuses.push_back(text);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            "\"Sculpting new mountain massif...\"", "\"Carving monolithic mountain stone...\"",
                            "\"Sculpting weathered rock faces...\"", "\"Seeding botanical moss spores...\"",
                            "\"Harmonizing diorama...\""}));
    // The night's loader, then gone with the day.
    EXPECT_EQ(field(states[28], "visible"), "1");
    EXPECT_NE(r.out.find("ui_tap 480 480 -> scene\n"), std::string::npos) << r.out;
    EXPECT_EQ(field(states[29], "visible"), "0");
    // The dock's home button leads back.
    EXPECT_NE(r.out.find("ui_click btn_home -> btn_home\n"), std::string::npos);
    // Read straight after the click on the home button, with no wait, so the menu is expected at
    // full opacity at once.
    EXPECT_EQ(field(states[30], "visible"), "1");
    EXPECT_EQ(field(states[30], "opacity"), "1.00");
    EXPECT_NE(r.out.find("home menu shown\n"), std::string::npos);
}

TEST(HeadlessHome, TheFullscreenChoiceIsKeptInTheDataFolderWithTheRestOfTheFileAcrossRuns) {
    const fs::path dir = fresh_dir("fullscreen");
    fs::create_directories(dir / "data");
    const fs::path file = dir / "data" / "display_settings.cfg";
    // The comments, blank lines and foreign section are there to show that a save replaces the one
    // value and leaves the other bytes alone.
    write_file(file, "# mine\n\n[window]\nmonitor=2\n\n[display]\n# the last choice\nfullscreen=false\n");

    // From windowed, the toggle turns fullscreen on and the explicit `on` then finds nothing to
    // change. The two key presses print no "fullscreen " line, and the run ends in fullscreen.
    ProcessResult r = run_headless_script(
        dir, "display_mode\nfullscreen toggle\nfullscreen on\nkey F11\nkey alt+Return\ndisplay_mode\n",
        {"--start", "home"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(lines_starting(r.out, "display_mode "),
              (std::vector<std::string>{"display_mode windowed saved windowed size 960x960 pos 0 0",
                                        "display_mode fullscreen saved fullscreen size 960x960 pos 0 0"}));
    EXPECT_EQ(lines_starting(r.out, "fullscreen "),
              (std::vector<std::string>{"fullscreen on", "fullscreen on (unchanged)"}));
    EXPECT_EQ(read_text(file), "# mine\n\n[window]\nmonitor=2\n\n[display]\n# the last choice\nfullscreen=true\n");

    // The next run starts fullscreen.
    r = run_headless_script(dir, "display_mode\nfullscreen off\nfullscreen off\n");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(lines_starting(r.out, "display_mode "),
              std::vector<std::string>{"display_mode fullscreen saved fullscreen size 960x960 pos 0 0"});
    EXPECT_EQ(lines_starting(r.out, "fullscreen "),
              (std::vector<std::string>{"fullscreen off", "fullscreen off (unchanged)"}));
    EXPECT_EQ(read_text(file), "# mine\n\n[window]\nmonitor=2\n\n[display]\n# the last choice\nfullscreen=false\n");

    // A file this program cannot read is left as it is; the mode changes all the same.
    write_file(file, "monitor=2\n[display]\n");
    r = run_headless_script(dir, "fullscreen on\ndisplay_mode\n");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Matched across two lines: the window is fullscreen while the saved choice still reads
    // windowed.
    EXPECT_NE(r.out.find("fullscreen on\ndisplay_mode fullscreen saved windowed"), std::string::npos) << r.out;
    EXPECT_NE(r.output.find("[DisplayMode] the fullscreen mode is not saved"), std::string::npos) << r.output;
    EXPECT_EQ(read_text(file), "monitor=2\n[display]\n");

    // A phone has no window mode.
    r = run_headless_script(dir, "fullscreen toggle\nkey F11\n", {"--platform", "phone"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The prefix has no trailing space here, since the answer starts with "fullscreen:". The
    // single line is the toggle's; F11 adds none, and the run still exits with 0.
    EXPECT_EQ(lines_starting(r.out, "fullscreen"), std::vector<std::string>{"fullscreen: not a desktop"});
}

TEST(HeadlessHome, TheSoundsMuteIsKeptInTheSameFileReadAtStartAndTheCommandLineWins) {
    const fs::path dir = fresh_dir("sound_pref");
    fs::create_directories(dir / "data");
    const fs::path file = dir / "data" / "display_settings.cfg";
    write_file(file, "[display]\nfullscreen=false\n\n[audio]\nmuted=true\n");

    // Starts muted from the file, then M flips it to 0 and the new value is written back beside
    // the untouched [display] section.
    ProcessResult r = run_headless_script(dir, "sound\nkey M\nsound\n");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::vector<std::string> lines = lines_starting(r.out, "sound ");
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_TRUE(lines[0].ends_with("muted 1")) << "the file's choice";
    EXPECT_TRUE(lines[1].ends_with("muted 0")) << "M lifts it";
    EXPECT_EQ(read_text(file), "[display]\nfullscreen=false\n\n[audio]\nmuted=false\n");

    // --mute wins over the file, and is not written itself.
    r = run_headless_script(dir, "sound\n", {"--mute"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    lines = lines_starting(r.out, "sound ");
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_TRUE(lines[0].ends_with("muted 1"));
    EXPECT_EQ(read_text(file), "[display]\nfullscreen=false\n\n[audio]\nmuted=false\n");
}

TEST(HeadlessHome, AHeadlessRunOpensInTheDioramaUnlessToldAndABadStartIsRefused) {
    const fs::path dir = fresh_dir("start");
    // Here the empty string means that no --start is passed at all; in the loop of bad values
    // below it is passed as a real, empty argument.
    for (const char* start : {"", "diorama"}) {
        SCOPED_TRACE(start);
        std::vector<std::string> args = {"--lockstep"};
        if (*start) args.insert(args.end(), {"--start", start});
        // Both states are asked for without a wait, so a dock still fading in would show an
        // opacity below 1.00.
        const ProcessResult r = run_headless_script(dir, "ui_state home_menu\nui_state action_dock\n", args);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const std::vector<std::string> states = lines_starting(r.out, "ui_state ");
        ASSERT_EQ(states.size(), 2u) << r.out;
        EXPECT_EQ(field(states[0], "visible"), "0");
        EXPECT_EQ(field(states[1], "visible"), "1");
        EXPECT_EQ(field(states[1], "opacity"), "1.00") << "shown without its entrance";
    }
    // "HOME" is among them because the value is case-sensitive.
    for (const char* bad : {"menu", "", "HOME"}) {
        SCOPED_TRACE(bad);
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--start", bad, "--data-dir", (dir / "data").string()});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.err.find("--start"), std::string::npos) << r.err;
        // One newline means the complaint is a single line, with no usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
}  // namespace verdantia::e2e
