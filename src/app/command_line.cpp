/*
 * Turns the program's arguments into a filled set of options, or into an exit code with text to
 * print, and tests that a chosen folder can be written. CLI11 splits the arguments and writes
 * flags and plain paths straight into the result, while numbers and named choices arrive as text
 * and are checked here, so that a bad value gets a one-line refusal in this code's own words.
 * Refusals quote the user's text only after control bytes are escaped. Parsing touches no folder;
 * the caller tests folders afterwards, once it knows that the run goes on.
 */
#include "app/command_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace verdantia::app {
namespace {

// main.cpp has its own constant of this value for refusals made after parsing; change both
// together, or a bad argument and a bad folder end with different codes.
constexpr int EXIT_USAGE = 2;

// Bytes outside printable ASCII as \xNN, so that a message cannot carry terminal controls.
std::string printable(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // Plain char may be signed, and a byte such as 0xE9 would then be negative and index
        // before the start of the hex table. As unsigned it gives 14 and 9, so it prints as \xE9.
        const auto b = static_cast<unsigned char>(ch);
        // The backslash is escaped too (as \x5C), so a typed backslash sequence can't be mistaken
        // for an escaped byte.
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            out += ch;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    // A value of thousands of characters makes no readable message.
    if (out.size() > 80) out = out.substr(0, 77) + "...";
    return out;
}

// A whole decimal number in [min, max], digits only (no sign, no spaces).
template <typename T>
bool whole(const std::string& text, T min, T max, T& out) {
    // The longest uint64_t has 20 digits, so 30 leaves room for leading zeros: "0064" reads as 64.
    if (text.empty() || text.size() > 30) return false;
    // from_chars alone would take a minus sign for a signed T, so "-0" would pass as 0.
    for (const char ch : text)
        if (ch < '0' || ch > '9') return false;
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A number too large for T comes back as an error in ec, not as a wrapped value:
    // 18446744073709551616 is refused for uint64_t. The caller's variable is written only after
    // every check has passed.
    if (ec != std::errc() || p != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// Splits at the first x, so "960x540" gives 960 and 540, while in "960x540x2" the second part is
// "540x2" and fails the digit check. The width may already be written when the height fails, so
// callers pass temporaries.
bool parse_size(const std::string& text, int& w, int& h) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return whole(text.substr(0, x), MIN_SIDE, MAX_SIDE, w) && whole(text.substr(x + 1), MIN_SIDE, MAX_SIDE, h);
}

}  // namespace

// An exit code of −1 on return means that every check passed. After CLI11 is done, the values are
// checked in the fixed order below, so with several bad ones the first in this order is reported,
// not the first typed.
CommandLineResult parse_command_line(int argc, const char* const* argv) {
    CommandLineResult r;
    CommandLine& o = r.options;
    // These tell an option given with an empty value from one left out: the first is refused, the
    // second keeps its default.
    bool fidelity_given = false;  // given, perhaps empty
    bool start_given = false;
    bool volume_given = false;
    std::string size, seed, frames, threads, platform = "desktop", ui_sheet, fidelity, start, volume, autosave;
    std::string scene = "main";
    std::string xr = "auto";
    // The inner handler takes CLI11's parse results, help included; this outer one turns any other
    // standard exception into a usage refusal, which keeps the promise not to throw.
    try {
        CLI::App cli{"Verdantia: a living rock diorama of stone, water and moss."};
        cli.add_flag("--headless", o.headless, "Run without a display (offscreen GL); frames advance 1/60 s each");
        cli.add_option("--scenario", o.scenario, "Play a script of timed steps (see the README)")
            ->check(CLI::ExistingFile);
        cli.add_option("--size", size, "Window or frame size, WxH, 64 to 8192 a side (default: the platform's)");
        cli.add_option("--seed", seed, "Seed the random generator, 0 to 18446744073709551615");
        cli.add_option("--frames", frames, "Frames to run once the first landscape is shown, then quit (0 to 1000000)");
        cli.add_option("--threads", threads, "Worker threads beside the main thread, 1 to 1024 (default: every core)");
        cli.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG file");
        cli.add_flag(
            "--lockstep", o.lockstep,
            "Each frame waits for the worker tasks and simulation ticks it started (same pictures everywhere)");
        cli.add_flag("--stats", o.stats, "Print the frames drawn, frame times, ticks and tick times at exit");
        cli.add_option("--platform", platform, "Behave as this device: desktop, phone or headset")
            ->check(CLI::IsMember({"desktop", "phone", "headset"}));
        cli.add_option("--data-dir", o.data_dir, "Per-user data folder (settings and the save slot)");
        cli.add_option("--storage-dir", o.storage_dir,
                       "Folder standing for the system's Pictures, Desktop and DCIM folders and a phone's or "
                       "headset's storage (photographs go there)");
        cli.add_option("--ui-sheet", ui_sheet,
                       "Write every icon and interface style at scale 1.0 and 1.38 into one PNG, then quit");
        cli.add_option("--fidelity", fidelity, "Visual fidelity at start: LOW, MID or HIGH (default: MID)");
        cli.add_option("--start", start,
                       "The first screen: home (the menu) or diorama (default: home with a display, diorama headless)");
        cli.add_flag("--mute", o.mute, "Start with the sound muted (the M key turns it on and off)");
        cli.add_option("--volume", volume, "Sound volume, 0 to 100 (default: 100)");
        cli.add_option("--scene", scene, "The scene to open: main (the diorama) or bench (the moss test bench)");
        cli.add_flag("--garden", o.garden, "Headless: resume the garden of the data folder and autosave it");
        cli.add_flag("--new-garden", o.new_garden,
                     "Carve a new rock even where a garden waits (the old one is kept as garden.dat.previous)");
        cli.add_flag("--no-autosave", o.no_autosave, "Write the garden only when a scenario asks (garden_save)");
        cli.add_option("--autosave-seconds", autosave, "Seconds of play between autosaves of the garden, 10 to 3600");
        cli.add_option("--xr", xr,
                       "Headset mode: auto (a desktop or headset starts OpenXR if a runtime answers) or off")
            ->check(CLI::IsMember({"auto", "off"}));
        try {
            cli.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            std::ostringstream out, err;
            // Help also arrives as a ParseError, with code 0 and its text in out. CLI11's various
            // failure codes all become 2.
            r.exit_code = cli.exit(e, out, err) == 0 ? 0 : EXIT_USAGE;
            r.out = out.str();
            r.error = err.str();
            if (r.exit_code != 0) {
                // CLI11 may add "Run with --help for more information." on a second line: one line is enough.
                const size_t eol = r.error.find('\n');
                // The cut comes before the escaping, which would otherwise turn the line break
                // into \x0A and keep the second line.
                if (eol != std::string::npos) r.error.resize(eol);
                r.error = printable(r.error) + "\n";
            }
            return r;
        }
        // The counts must be read here, because cli ends with this block.
        if (cli.count("--ui-sheet")) o.ui_sheet = ui_sheet;
        fidelity_given = cli.count("--fidelity") > 0;
        start_given = cli.count("--start") > 0;
        volume_given = cli.count("--volume") > 0;
    } catch (const std::exception& e) {
        r.exit_code = EXIT_USAGE;
        r.error = "command line: " + printable(e.what()) + "\n";
        return r;
    }

    // Returns a copy of the result, whose options may be half filled by then; callers test done()
    // before they use them.
    const auto refuse = [&r](const std::string& line) {
        r.exit_code = EXIT_USAGE;
        r.error = line + "\n";
        return r;
    };
    if (!size.empty()) {
        int w = 0, h = 0;
        if (!parse_size(size, w, h))
            return refuse("--size: '" + printable(size) + "' is not a size like 960x960 (64 to 8192 a side)");
        // Both sides are set together, so main needs to test only the width.
        o.width = w;
        o.height = h;
    }
    if (!seed.empty()) {
        uint64_t s = 0;
        // T is named because the bounds 0 and UINT64_MAX have different types and deduction would
        // fail.
        if (!whole<uint64_t>(seed, 0, UINT64_MAX, s))
            return refuse("--seed: '" + printable(seed) + "' is not a whole number from 0 to 18446744073709551615");
        o.seed = s;
    }
    if (!frames.empty()) {
        int f = 0;
        if (!whole(frames, 0, MAX_FRAMES, f))
            return refuse("--frames: '" + printable(frames) + "' is not a whole number from 0 to 1000000");
        o.frames = f;
    }
    if (!threads.empty()) {
        int t = 0;
        if (!whole(threads, 1, MAX_THREADS, t))
            return refuse("--threads: '" + printable(threads) + "' is not a whole number from 1 to 1024");
        o.threads = t;
    }
    if (!fidelity.empty() || fidelity_given) {
        // The match is exact, case included: "low" is refused.
        if (fidelity == "LOW") {
            o.fidelity = 0;
        } else if (fidelity == "MID") {
            o.fidelity = 1;
        } else if (fidelity == "HIGH") {
            o.fidelity = 2;
        } else {
            return refuse("--fidelity: '" + printable(fidelity) + "' is not LOW, MID or HIGH");
        }
    }
    if (start_given) {
        if (start == "home") {
            o.start = StartChoice::Home;
        } else if (start == "diorama") {
            o.start = StartChoice::Diorama;
        } else {
            return refuse("--start: '" + printable(start) + "' is not home or diorama");
        }
    }
    if (!volume.empty() || volume_given) {
        int v = 0;
        if (!whole(volume, 0, MAX_VOLUME, v))
            return refuse("--volume: '" + printable(volume) + "' is not a whole number from 0 to 100");
        o.volume = v;
    }
    if (!autosave.empty() || o.autosave_seconds) {
        int a = 0;
        if (!whole(autosave, MIN_AUTOSAVE_SECONDS, MAX_AUTOSAVE_SECONDS, a))
            return refuse("--autosave-seconds: '" + printable(autosave) + "' is not a whole number from 10 to 3600");
        o.autosave_seconds = a;
    }
    if (o.ui_sheet && o.ui_sheet->empty()) return refuse("--ui-sheet: needs the path of the PNG to write");
    if (scene != "main" && scene != "bench") return refuse("--scene: '" + printable(scene) + "' is not main or bench");
    o.scene = scene == "bench" ? SceneChoice::Bench : SceneChoice::Main;
    o.xr = xr == "auto";
    // IsMember has already refused other names, so the last branch stands for "desktop" alone.
    o.platform = platform == "phone"     ? PlatformChoice::Phone
                 : platform == "headset" ? PlatformChoice::Headset
                                         : PlatformChoice::Desktop;
    return r;
}

// An empty dir means that the option was not given: nothing is created and the result is success.
std::string prepare_data_dir(const std::string& dir, const std::string& option) {
    namespace fs = std::filesystem;
    if (dir.empty()) return {};
    const std::string shown = printable(dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // An error from creation counts only if no folder is there afterwards.
    if (ec && !fs::is_directory(dir)) return option + ": cannot make the folder '" + shown + "': " + ec.message();
    if (!fs::is_directory(dir, ec)) return option + ": '" + shown + "' is not a folder";
    // A probe file proves that the folder can be written (permissions, read-only mounts, full quotas of
    // zero aside). An unnamed one (O_TMPFILE) leaves nothing behind even if the run is killed here; where
    // the file system has none, O_EXCL on a fresh name never touches a file of someone else's.
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return {};
    }
    // These three codes are taken to mean that unnamed files are not supported here, and the named
    // probe below decides. Any other, such as EACCES or EROFS, is a real refusal.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return option + ": cannot write in the folder '" + shown +
               "': " + std::error_code(errno, std::generic_category()).message();
    std::string probe = (fs::path(dir) / ".verdantia-write-test-XXXXXX").string();
    // mkstemp replaces the X's in place, so probe then holds the real name that unlink needs.
    fd = mkstemp(probe.data());
    if (fd < 0)
        return option + ": cannot write in the folder '" + shown +
               "': " + std::error_code(errno, std::generic_category()).message();
    close(fd);
    unlink(probe.c_str());
    return {};
}

}  // namespace verdantia::app
