// End to end: the developer panel opened with F3 in a seeded run. Its presets change how the moss grows
// and hash the same at every worker-thread count; its boxes, fast-forward and seeding work through the
// real input path; its commands refuse what they cannot do.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// Three springs wet the rock of seed 1; the panel opens with F3 twice; `tuning` picks the moss's tuning;
// then 600 ticks at speed 5.
std::string growth_script(const std::string& tuning) {
    // Time stands still while the panel is worked, so the tuning reaches the same tick on every run.
    return "speed 0\nspring 0 20 0\nspring 1 20 1\nspring -1 20 -1\n"
           "key F3\nkey F3\nwait_frames 1\nui_state dev_panel\n" +
           tuning +
           "speed 5\nwait_ticks 600\nmoss_config\ntelemetry\ndev_panel minimized\nui_state "
           "dev_pill_label\nstate_hash\n";
}

struct Grown {
    int moss = -1;
    std::string hash, config;
};

Grown grow(const fs::path& dir, const std::string& tuning, const char* threads) {
    const ProcessResult r = run_headless_script(
        dir, growth_script(tuning), {"--lockstep", "--seed", "1", "--size", "128x128", "--threads", threads});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    Grown g;
    EXPECT_EQ(lines_starting(r.out, "ui_state dev_panel visible 1").size(), 1u) << r.out;
    const std::vector<int> counts = moss_counts(r.out);
    EXPECT_EQ(counts.size(), 1u) << r.out;
    if (!counts.empty()) g.moss = counts[0];
    // The pill counts every tuft of the three species, as the telemetry does.
    std::smatch pill;
    EXPECT_TRUE(std::regex_search(r.out, pill, std::regex(R"re(dev_pill_label .* text "FPS: 60  \|  Moss: (\d+)")re")))
        << r.out;
    if (!pill.empty()) {
        EXPECT_EQ(std::stoi(pill[1]), g.moss);
    }
    std::smatch m;
    if (std::regex_search(r.out, m, std::regex(R"(state_hash [0-9a-f]{16} grid [0-9a-f]{16})"))) g.hash = m[0];
    const std::vector<std::string> config = lines_starting(r.out, "moss_config ");
    if (!config.empty()) g.config = config[0];
    return g;
}

TEST(HeadlessDevPanel, PresetsChangeTheMossAndHashTheSameAtEveryThreadCount) {
    const fs::path dir = fresh_dir("dev_panel_growth");
    const Grown strict1 = grow(dir, "moss_preset strict\n", "1");
    const Grown strict4 = grow(dir, "moss_preset strict\n", "4");
    EXPECT_FALSE(strict1.hash.empty());
    EXPECT_EQ(strict1.hash, strict4.hash);
    EXPECT_EQ(strict1.moss, strict4.moss);
    EXPECT_EQ(strict1.config,
              "moss_config spore_rate_mult 0.3 min_germ_moist 0.25 initial_spore_mass 5 permissive_niches 0 "
              "growth_rate 0.15 suit_growth_thresh 0.4 spread_min_moss 80 spread_rate_mult 0.4 "
              "spread_suit_thresh 0.42 dieback_rate_mult 1.2");

    const Grown lush = grow(dir, "moss_preset lush\n", "4");
    const Grown slow = grow(dir, "moss_preset lush\nmoss_param growth_rate 0.05\n", "4");
    EXPECT_GT(lush.moss, strict1.moss);
    EXPECT_LT(slow.moss, lush.moss);
    EXPECT_NE(slow.config.find("growth_rate 0.05 "), std::string::npos) << slow.config;
}

TEST(HeadlessDevPanel, TheWindowsControlsWorkThroughTheInputPath) {
    const fs::path dir = fresh_dir("dev_panel_controls");
    const ProcessResult r =
        run_headless_script(dir,
                            "dev_panel cycle\nui_state dev_pill_label\ndev_panel maximized\n"
                            "ui_click chk_layer_streams\ndebug_layer pools on\nwait_frames 1\n"
                            "ui_state chk_layer_streams\nui_state chk_layer_pools\nui_state chk_layer_mist\n"
                            "ui_state chk_render_moss\nui_state chk_cast_shadows\n"
                            "speed 0\nui_click btn_fast_forward\nwait_ticks 50\n"
                            "ui_click btn_seed_damp\nui_state lbl_status\n"
                            "ui_click btn_fidelity_high\n"
                            "moss_param spread_min_moss 42\nmoss_param permissive_niches 0\nmoss_config\n"
                            "wait_frames 1\nui_state profiler_label\ntelemetry\n",
                            {"--lockstep", "--seed", "1", "--size", "480x480"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto has = [&](const std::string& text) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    };
    has("dev_panel MAXIMIZED");
    has("text \"FPS: 60  |  Moss: ");
    has("ui_click chk_layer_streams -> chk_layer_streams");
    EXPECT_EQ(lines_starting(r.out, "ui_state chk_layer_streams visible 1 enabled 1 active 1").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "ui_state chk_layer_pools visible 1 enabled 1 active 1").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "ui_state chk_layer_mist visible 1 enabled 1 active 0").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "ui_state chk_render_moss visible 1 enabled 1 active 1").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "ui_state chk_cast_shadows visible 1 enabled 1 active 1").size(), 1u) << r.out;
    // At speed 0 only the fast-forward's ticks come.
    has("ui_click btn_fast_forward -> btn_fast_forward");
    // Below the window's fold: the click scrolls it into view first.
    has("ui_click btn_seed_damp -> btn_seed_damp");
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(lbl_status .* text "Seeded \d+ damp nodes!")"))) << r.out;
    has("ui_click btn_fidelity_high -> btn_fidelity_high");
    has("moss_param spread_min_moss 40 label \"Spread Maturity: 40\"");
    has("moss_param permissive_niches 0");
    has("permissive_niches 0 growth_rate 1 suit_growth_thresh 0.28 spread_min_moss 40 ");
    // The coordinator copies the telemetry line into the window.
    const std::vector<std::string> telemetry = lines_starting(r.out, "Sim Tick:");
    ASSERT_EQ(telemetry.size(), 1u) << r.out;
    has("ui_state profiler_label visible 1");
    has("text \"" + telemetry[0] + "\"");
}

TEST(HeadlessDevPanel, CommandsRefuseWhatTheyCannotDo) {
    const fs::path dir = fresh_dir("dev_panel_refusals");
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"moss_param growth_rate 1.5", "growth_rate takes 0.05 to 1.2"},
        {"moss_param spore_rate_mult 0", "spore_rate_mult takes 0.1 to 10"},
        {"moss_param permissive_niches 2", "permissive_niches takes 0 or 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ProcessResult r = run_headless_script(dir, std::string(c.line) + "\nmoss_config\n", {"--seed", "1"});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
        // Nothing was written.
        EXPECT_NE(r.out.find("growth_rate 1 "), std::string::npos) << r.out;
    }
    expect_each_line_refused(dir,
                             {"dev_panel open", "moss_preset wild", "moss_param colour 1", "moss_param growth_rate"});
}

}  // namespace
}  // namespace verdantia::e2e
