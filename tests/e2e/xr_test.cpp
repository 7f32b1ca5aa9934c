// End to end in headset mode: the real binary on the scripted OpenXR runtime, headless. Headless runs
// bind the session to EGL (XR_MNDX_egl_enable), which this loader's core validation layer does not know
// and refuses, so these runs go without the layer; the runtime's record stands in for it: every call it
// answered, and none it does not implement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/image/image.hpp"
#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// The lifecycle table compares these messages with whole lines of stdout, so each must match the
// program's output to the last character, dashes and full stop included. The first four are the
// outcomes of starting up; the rest follow a session as its state changes.
constexpr const char* MOBILE = "[XRManager] Mobile touch device detected (non-VR) — remaining in flat mode.";
constexpr const char* NOT_FOUND = "[XRManager] OpenXR interface not found — falling back to flat mode.";
constexpr const char* INIT_FAILED = "[XRManager] OpenXR initialization failed — falling back to flat mode.";
constexpr const char* SUCCESS = "[XRManager] OpenXR initialized successfully. Setting up 6-DoF VR Sanctuary.";
constexpr const char* STARTED = "[XRManager] OpenXR session started.";
constexpr const char* VISIBLE = "[XRManager] OpenXR session visible.";
constexpr const char* FOCUSED = "[XRManager] OpenXR session gained focus.";
constexpr const char* STOPPING = "[XRManager] OpenXR session stopping.";
constexpr const char* LOST = "[XRManager] OpenXR session lost — continuing in flat mode.";

// A file that cannot be opened gives an empty string and no error, which is how a run whose
// runtime was never called ends up with an empty record.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct XrRun {
    ProcessResult result;
    std::string record;  // the runtime's record; empty when it was never called
    fs::path dir;
};

// Runs the game headless on `scenario` with the scripted runtime (its setup script `runtime_script`, if
// any) and `args` added.
XrRun run_on_runtime(const std::string& name, const std::string& scenario, const std::string& runtime_script = "",
                     const std::vector<std::string>& args = {}, bool with_runtime = true) {
    XrRun run;
    run.dir = fresh_dir(name, "verdantia_e2e_xr_");
    std::string text = scenario;
    // Puts the run's directory in place of each @DIR@, 5 characters long. The search starts from
    // the front again after each replacement, so the loop ends only because the directory's path
    // does not itself hold @DIR@.
    for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, run.dir.string());
    const fs::path script = write_file(run.dir / "scenario.txt", text);
    std::vector<std::string> argv = {VERDANTIA_BINARY,
                                     "--headless",
                                     "--lockstep",
                                     "--seed",
                                     "1",
                                     "--size",
                                     "240x240",
                                     "--scenario",
                                     script.string(),
                                     "--data-dir",
                                     (run.dir / "data").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.deadline = std::chrono::seconds(240);
    if (with_runtime) options.env.emplace_back("XR_RUNTIME_JSON", VERDANTIA_XR_RUNTIME_JSON);
    // Set with or without a runtime, so that an empty record means no call came, not that the
    // runtime lacked a place to write.
    options.env.emplace_back("VERDANTIA_TEST_XR_RECORD", (run.dir / "record").string());
    if (!runtime_script.empty())
        options.env.emplace_back("VERDANTIA_TEST_XR_SCRIPT",
                                 write_file(run.dir / "runtime.txt", runtime_script).string());
    run.result = run_process(argv, options);
    run.record = read_text(run.dir / "record" / "record.txt");
    return run;
}

// The positions of `wanted` in `lines`, in order; fails the test for one missing or out of order.
void expect_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted,
                     const std::string& output) {
    // The position only moves forward, so other lines may stand between the wanted ones, and a
    // line wanted twice must be printed twice: stop_restart lists STARTED before and after
    // STOPPING.
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        // A fatal assertion leaves only this helper; the calling test is marked failed but goes on
        // to its next check.
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << w << "\n" << output;
        ++at;
    }
}

// The newline that ends the text adds no empty line at the end, and empty text gives no lines.
std::vector<std::string> all_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The name also names the run's directory, and "loss" and "exit" select extra checks further down,
// so renaming either of those rows here alone would silently skip them.
struct LifecycleRow {
    const char* name;
    std::string runtime_script;
    std::vector<std::string> args;
    bool with_runtime;
    std::string scenario;
    std::vector<std::string> lines;  // in this order on stdout
    bool vr;                         // the last xr_state says VR
    // Whether the record must hold anything. It can be true for a run that stays flat, because the
    // runtime was asked and the start failed afterwards.
    bool runtime_called;
};

TEST(HeadlessXr, LifecycleTable) {
    const std::string state = "xr_state\n";
    // The first seven rows stay flat from the start. Of these, xr_off and phone have a runtime at
    // hand and must not call it, while no_headset to session_fails must call it and then fall
    // back. The remaining rows start VR and then drive the session through the scenario or the
    // runtime script.
    const std::vector<LifecycleRow> rows = {
        {"no_runtime", "", {}, false, state, {INIT_FAILED, "xr_state vr off"}, false, false},
        {"xr_off", "", {"--xr", "off"}, true, state, {NOT_FOUND, "xr_state vr off"}, false, false},
        {"phone", "", {"--platform", "phone"}, true, state, {MOBILE, "xr_state vr off"}, false, false},
        {"no_headset", "no_headset\n", {}, true, state, {INIT_FAILED, "xr_state vr off"}, false, true},
        {"gl_too_old", "gl_min 4.6\n", {}, true, state, {INIT_FAILED, "xr_state vr off"}, false, true},
        {"only_rgba16f", "formats GL_RGBA16F\n", {}, true, state, {INIT_FAILED, "xr_state vr off"}, false, true},
        {"session_fails",
         "fail xrCreateSession XR_ERROR_RUNTIME_FAILURE\n",
         {},
         true,
         state,
         {INIT_FAILED, "xr_state vr off"},
         false,
         true},
        {"success",
         "",
         {},
         true,
         "wait 0.2\n" + state,
         {SUCCESS, STARTED, VISIBLE, FOCUSED,
          "xr_state vr on session FOCUSED refresh 72 physics 72 foveation 3 left tracked right tracked"},
         true,
         true},
        {"stop_restart",
         "",
         {},
         true,
         "xr_session stop\nxr_session restart\n" + state,
         {SUCCESS, STARTED, STOPPING, "xr_session IDLE", STARTED, "xr_session FOCUSED"},
         true,
         true},
        {"unfocus_focus",
         "",
         {},
         true,
         "xr_session unfocus\nxr_session focus\n" + state,
         {SUCCESS, FOCUSED, VISIBLE, "xr_session VISIBLE", FOCUSED, "xr_session FOCUSED"},
         true,
         true},
        {"hide",
         "",
         {},
         true,
         "xr_session hide\nxr_session focus\n" + state,
         {SUCCESS, FOCUSED, "xr_session SYNCHRONIZED", FOCUSED, "xr_session FOCUSED"},
         true,
         true},
        {"untracked",
         "at 10 head off\nat 10 hand left off\n",
         {},
         true,
         "wait 0.5\n" + state,
         {SUCCESS, FOCUSED, "[XRManager] Left hand tracking: false",
          "xr_state vr on session FOCUSED refresh 72 physics 72 foveation 3 left untracked right tracked"},
         true,
         true},
        {"loss",
         "",
         {},
         true,
         "state_hash\nxr_session lose\nstate_hash\n" + state,
         {SUCCESS, FOCUSED, LOST, "xr_session flat", "xr_state vr off"},
         false,
         true},
        {"exit",
         "",
         {},
         true,
         "xr_session exit\nwait 1\nstate_hash\n",
         {SUCCESS, FOCUSED, "xr_session EXITING"},
         true,
         true},
    };
    for (const LifecycleRow& row : rows) {
        SCOPED_TRACE(row.name);
        const XrRun run = run_on_runtime(row.name, row.scenario, row.runtime_script, row.args, row.with_runtime);
        const ProcessResult& r = run.result;
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        const std::vector<std::string> out = all_lines(r.out);
        expect_in_order(out, row.lines, r.output);
        // Only one of the reasons to stay flat, and only once.
        for (const char* reason : {MOBILE, NOT_FOUND, INIT_FAILED, SUCCESS}) {
            const size_t n = std::count(out.begin(), out.end(), std::string(reason));
            // The expected count comes from the row's own lines: xr_off lists NOT_FOUND, so that
            // message must appear once and the other three not at all.
            EXPECT_EQ(n, std::find(row.lines.begin(), row.lines.end(), reason) != row.lines.end() ? 1u : 0u) << reason;
        }
        const std::vector<std::string> states = lines_starting(r.out, "xr_state vr ");
        // The exit row never asks for xr_state, so it has no such line to judge. With several, the
        // last one counts, as it shows where the run ended.
        if (!states.empty()) {
            EXPECT_EQ(states.back().rfind(row.vr ? "xr_state vr on" : "xr_state vr off", 0), 0u);
        }
        EXPECT_EQ(!run.record.empty(), row.runtime_called) << run.record;
        EXPECT_EQ(run.record.find("unimplemented"), std::string::npos) << run.record;
        // A flat run that had a runtime may write to stderr, so its text is not checked here.
        if (row.vr || !row.with_runtime) {
            EXPECT_EQ(r.err, "") << "a running session, or no runtime at all, says nothing on stderr";
        }
        if (std::string(row.name) == "loss") {
            const std::vector<std::string> hashes = lines_starting(r.out, "state_hash ");
            ASSERT_EQ(hashes.size(), 2u) << r.output;
            EXPECT_EQ(hashes[0], hashes[1]) << "nothing of the garden is lost";
        }
        // The scenario still holds a wait and a state_hash after the exit. A hash line would mean
        // that the script ran on; the exit code must be 0 all the same.
        if (std::string(row.name) == "exit") {
            EXPECT_TRUE(lines_starting(r.out, "state_hash ").empty()) << "the program ended with the session";
            EXPECT_NE(run.record.find("state EXITING"), std::string::npos);
        }
    }
}

engine::Image load(const fs::path& path) {
    std::optional<engine::Image> image = engine::load_png(path);
    EXPECT_TRUE(image.has_value()) << path;
    return image ? *image : engine::Image(1, 1);
}

double mean_difference(const engine::Image& a, const engine::Image& b) {
    // 255 is the largest mean two pictures can have, so a difference in size fails every upper
    // limit set on this value.
    if (a.width != b.width || a.height != b.height) return 255.0;
    double sum = 0;
    // Every fourth byte is alpha and is left out, hence the 3/4 in the divisor: a 240x240 picture
    // has 230400 bytes, of which 172800 are colour.
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / (a.rgba.size() * 3.0 / 4.0);
}

// Share of pixels that differ by more than 24 levels in a channel.
double share_differing(const engine::Image& a, const engine::Image& b) {
    // Each channel is judged alone: a difference of 25 in red counts the pixel, while 20 in all
    // three does not. The second picture is read at the first one's indexes, so both must have the
    // same size.
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        if (std::abs(int(a.rgba[i]) - int(b.rgba[i])) > 24 || std::abs(int(a.rgba[i + 1]) - int(b.rgba[i + 1])) > 24 ||
            std::abs(int(a.rgba[i + 2]) - int(b.rgba[i + 2])) > 24)
            ++n;
    return static_cast<double>(n) / static_cast<double>(a.rgba.size() / 4);
}

TEST(HeadlessXr, TheEyesSeeWithParallaxAlikeInEitherFormatAndALossDrawsTheFlatScene) {
    // Looking down at the model, so that the stone fills much of each eye.
    const std::string scenario =
        "xr_pose head 0 1.25 -0.2 0 -35 0\nwait 0.1\nxr_screenshot @DIR@/vr\nscreenshot @DIR@/mirror.png\n"
        "xr_session lose\nscreenshot @DIR@/flat.png\n";
    // The two runs differ only in the swapchain formats the runtime offers. The record checks
    // below confirm that each run really used its own format, without which the comparison of the
    // eyes would prove nothing.
    const XrRun srgb = run_on_runtime("pictures_srgb", scenario);
    const XrRun linear = run_on_runtime("pictures_rgba8", scenario, "formats GL_RGBA8\n");
    ASSERT_EQ(srgb.result.exit_code, 0) << srgb.result.output;
    ASSERT_EQ(linear.result.exit_code, 0) << linear.result.output;
    EXPECT_NE(srgb.record.find("swapchain GL_SRGB8_ALPHA8"), std::string::npos);
    EXPECT_NE(linear.record.find("swapchain GL_RGBA8"), std::string::npos);
    const engine::Image left = load(srgb.dir / "vr-left.png"), right = load(srgb.dir / "vr-right.png");
    const double parallax = share_differing(left, right);
    EXPECT_GT(parallax, 0.01) << "each eye sees from its own place";
    EXPECT_LT(parallax, 0.5) << "the same model";
    for (const char* eye : {"vr-left.png", "vr-right.png"})
        EXPECT_LT(mean_difference(load(srgb.dir / eye), load(linear.dir / eye)), 2.0) << eye;
    // The window's picture is the left eye; after the loss the flat scene is drawn again, at the frame's size.
    const engine::Image mirror = load(srgb.dir / "mirror.png");
    // The limit also holds the mirror to the eye picture's size, since mean_difference returns 255
    // for unequal sizes.
    EXPECT_LT(mean_difference(mirror, left), 1.0);
    const engine::Image flat = load(srgb.dir / "flat.png");
    EXPECT_EQ(flat.width, 240);
    EXPECT_GT(share_differing(flat, mirror), 0.2) << "the orbit camera's view, not the headset's";
}

TEST(HeadlessXr, RefreshRateChoices) {
    struct Row {
        const char* name;
        std::string runtime_script;
        std::string state;  // the start of the xr_state line
        bool requested;     // a switch was asked of the runtime
    };
    // A switch is expected only upwards: up_to_72 ends at 72 after a request, while never_lower
    // stays at 90 although 72 is on its list. In near_90 a rate of 89.99 is reported as 90 for
    // both display and physics. The withheld row leaves the number open by ending its expected
    // text right after "refresh ".
    const std::vector<Row> rows = {
        {"up_to_72", "refresh 60 60 72 90\n", "xr_state vr on session FOCUSED refresh 72 physics 72", true},
        {"never_lower", "refresh 90 60 72 90\n", "xr_state vr on session FOCUSED refresh 90 physics 90", false},
        {"no_rates", "refresh 0\n", "xr_state vr on session FOCUSED refresh 0 physics 0", false},
        {"near_90", "refresh 89.99 59.99 72 89.99\n", "xr_state vr on session FOCUSED refresh 90 physics 90", false},
        {"withheld", "withhold XR_FB_display_refresh_rate\nwithhold XR_FB_foveation\n",
         "xr_state vr on session FOCUSED refresh ", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const XrRun run =
            run_on_runtime(std::string("refresh_") + row.name, "wait 0.1\nxr_state\n", row.runtime_script);
        ASSERT_EQ(run.result.exit_code, 0) << run.result.output;
        const std::vector<std::string> states = lines_starting(run.result.out, "xr_state ");
        ASSERT_EQ(states.size(), 1u) << run.result.output;
        EXPECT_EQ(states[0].rfind(row.state, 0), 0u) << states[0];
        // Only a line whose second word is "refresh" counts. In "12 refresh 72" both searches give
        // position 2; in a line with the word further along they differ.
        bool requested = false;  // a record line "FRAME refresh HZ"
        for (const std::string& line : all_lines(run.record))
            requested = requested || line.find(" refresh ") == line.find(' ');
        EXPECT_EQ(requested, row.requested) << run.record;
        // With the foveation extension withheld, the state must report level 0 and the record must
        // show no level 3, the level the success row of the lifecycle table expects.
        if (std::string(row.name) == "withheld") {
            EXPECT_NE(states[0].find(" foveation 0 "), std::string::npos) << states[0];
            EXPECT_EQ(run.record.find("foveation 3"), std::string::npos);
        }
    }
}

TEST(HeadlessXr, RecentringPutsTheHeadOverTheOriginFacingAhead) {
    // The head starts off centre and turned by 40 degrees. Recentring must bring x, z and yaw to 0
    // but keep the height of 1.70, so the floor stays where it was.
    const XrRun run = run_on_runtime("recentre", "xr_pose head 0.5 1.7 0.3 40 0 0\nwait 0.1\nxr_recentre\n");
    ASSERT_EQ(run.result.exit_code, 0) << run.result.output;
    expect_in_order(all_lines(run.result.out),
                    {"xr_pose head 0.50 1.70 0.30 yaw 40 pitch 0 roll 0", "xr_recentre head 0.00 1.70 0.00 yaw 0"},
                    run.result.output);
    // Outside VR each command fails with one line.
    const XrRun flat = run_on_runtime("recentre_flat", "xr_recentre\n", "", {"--xr", "off"});
    EXPECT_EQ(flat.result.exit_code, 1);
    EXPECT_NE(flat.result.err.find("xr_recentre: not in VR"), std::string::npos) << flat.result.output;
}

TEST(HeadlessXr, AVrRunHashesAlikeAtOneAndFourThreads) {
    // Water, a moved left hand and a right controller switched off all come before the hash, so it
    // covers headset input as well as the simulation.
    const std::string scenario =
        "spring 0 9 0\nwait_ticks 40\nxr_pose left 0.1 1.0 -0.4\nxr_controller right off\nwait_ticks 20\n"
        "state_hash\n";
    std::vector<std::string> hashes;
    for (const char* threads : {"1", "4"}) {
        const XrRun run = run_on_runtime(std::string("hash_") + threads, scenario, "", {"--threads", threads});
        ASSERT_EQ(run.result.exit_code, 0) << run.result.output;
        // Without this check two runs that both fell back to flat mode could agree and pass.
        EXPECT_NE(run.result.out.find(SUCCESS), std::string::npos);
        const std::vector<std::string> h = lines_starting(run.result.out, "state_hash ");
        ASSERT_EQ(h.size(), 1u) << run.result.output;
        hashes.push_back(h[0]);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
}  // namespace verdantia::e2e
