// The notice line without GL: its fades by the interface clock advanced by hand, a second notice
// replacing the first, and presses over it reaching the tools beneath.

#include "game/ui/notice_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/async/scheduler.hpp"
#include "engine/input/input_router.hpp"
#include "engine/platform/platform.hpp"
#include "game/ui/main_ui.hpp"
#include "game/ui/ui_scenario_commands.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game::notice_line_test {
namespace {

constexpr double IN = NoticeLine::FADE_IN_SECONDS;
constexpr double HOLD = NoticeLine::HOLD_SECONDS;
constexpr double OUT = NoticeLine::FADE_OUT_SECONDS;

// The coordinator of a 960 × 960 desktop window without a diorama, its stages on a router with a tool
// stub below them that takes every pointer event, and a clock the test turns.
class Harness {
public:
    Harness() {
        engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop));
        ZenTheme::set_ui_scale_override(-1.0f);
        ui.emplace(scheduler, nullptr, glm::ivec2(960, 960), MainUI::StartScreen::Diorama);
        ui->connect_input(router);
        tools = router.add_unhandled_listener([this](const engine::InputEvent& e) {
            if (e.type == engine::InputType::Key) return false;
            ++tool_events;
            return true;
        });
    }
    // Advances the interface by `seconds` in frames of 1/60 s or less.
    void advance(double seconds) {
        constexpr double FRAME = 1.0 / 60.0;
        for (; seconds > 1e-9; seconds -= FRAME) ui->frame_update(std::min(FRAME, seconds));
    }
    NoticeLine& line() { return *ui->notice_line; }
    std::string state() {
        ui->ui().layout();
        return ui_state_line("notice_line", line());
    }

    engine::Scheduler scheduler;
    std::optional<MainUI> ui;
    engine::InputRouter router;
    engine::Connection tools;
    int tool_events = 0;
};

TEST(NoticeLine, FadesInStaysAndFadesOutByTheInterfaceClock) {
    Harness h;
    EXPECT_FALSE(h.line().is_visible_in_tree()) << "nothing is shown before a notice";
    h.ui->show_notice("While you were away: 3 h 12 min of growth");
    struct Step {
        double at;  // seconds since the notice was asked for
        float opacity;
    };
    const Step steps[] = {
        {0.0, 0.0f}, {IN * 0.5, 0.5f},  // the fade-in's smooth middle
        {IN, 1.0f},  {IN + HOLD * 0.5, 1.0f}, {IN + HOLD - 0.05, 1.0f}, {IN + HOLD + OUT * 0.5, 0.5f},
    };
    double now = 0.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        h.advance(s.at - now);
        now = s.at;
        EXPECT_TRUE(h.line().is_visible_in_tree());
        EXPECT_NEAR(h.line().opacity(), s.opacity, 0.02f);
    }
    EXPECT_NE(h.state().find("text \"While you were away: 3 h 12 min of growth\""), std::string::npos) << h.state();
    h.advance(IN + HOLD + OUT + 0.05 - now);
    EXPECT_FALSE(h.line().is_visible_in_tree()) << "gone once faded out";
    EXPECT_NE(h.state().find("notice_line visible 0 "), std::string::npos) << h.state();
}

TEST(NoticeLine, ASecondNoticeReplacesTheFirstFromItsOpacity) {
    Harness h;
    h.ui->show_notice("first");
    h.advance(IN + HOLD + OUT * 0.5);  // the first is half faded out
    const float fading = h.line().opacity();
    ASSERT_GT(fading, 0.2f);
    ASSERT_LT(fading, 0.8f);
    h.ui->show_notice("second");
    EXPECT_EQ(h.line().text(), "second");
    EXPECT_FLOAT_EQ(h.line().opacity(), fading) << "no flash: the second grows from where the first was";
    h.advance(IN);
    EXPECT_NEAR(h.line().opacity(), 1.0f, 0.02f);
    // It stays its own full time: past the moment the first would have gone.
    h.advance(HOLD - 0.1);
    EXPECT_TRUE(h.line().is_visible_in_tree());
    EXPECT_NEAR(h.line().opacity(), 1.0f, 0.02f);
    h.advance(OUT + 0.2);
    EXPECT_FALSE(h.line().is_visible_in_tree());
    // A notice after one has gone starts from nothing again.
    h.ui->show_notice("third");
    EXPECT_TRUE(h.line().is_visible_in_tree());
    EXPECT_FLOAT_EQ(h.line().opacity(), 0.0f);
}

TEST(NoticeLine, SitsAtTheTopCentreAndLetsPressesThroughToTheTools) {
    Harness h;
    h.ui->show_notice("While you were away: 12 min of growth");
    h.advance(IN);
    h.ui->ui().layout();
    const NoticeLine& l = h.line();
    const engine::ui::Rect r = l.global_transform().bounds_of({glm::vec2(0.0f), l.size()});
    EXPECT_NEAR(r.position.x + r.size.x * 0.5f, 480.0f, 1.0f) << "centred";
    EXPECT_NEAR(r.position.y, std::floor(NoticeLine::TOP_MARGIN), 1.0f) << "near the top";
    EXPECT_GT(r.size.x, r.size.y * 4.0f) << "a pill around one line of text";
    const glm::vec2 centre = r.position + r.size * 0.5f;
    const auto down = h.router.route(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, centre));
    h.router.route(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, centre));
    EXPECT_EQ(down.consumed_by, engine::InputRouter::Stage::Unhandled);
    EXPECT_EQ(h.tool_events, 2) << "press and release reach the tools beneath the notice";
}

}  // namespace
}  // namespace verdantia::game::notice_line_test
