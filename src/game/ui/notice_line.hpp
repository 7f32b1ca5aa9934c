#pragma once
// `NoticeLine`: a calm line of text in a frosted pill near the top centre of the screen, such as
// "While you were away: 3 h 12 min of growth". It fades in over `FADE_IN_SECONDS`, stays for
// `HOLD_SECONDS`, fades out over `FADE_OUT_SECONDS` and hides itself; a new notice replaces the one
// shown, growing from that one's opacity so that nothing flashes. It never takes the pointer, so the
// player can act on the rock beneath it at once. Its clock is the interface's: it advances only in
// `UiRoot::update`. Main thread only.

#include <string_view>

#include "engine/ui/label.hpp"
#include "engine/ui/style_box.hpp"

namespace verdantia::game {

class NoticeLine : public engine::ui::Label {
public:
    static constexpr double FADE_IN_SECONDS = 0.6;
    static constexpr double HOLD_SECONDS = 6.0;
    static constexpr double FADE_OUT_SECONDS = 1.0;
    /// The pill's top edge, in unscaled pixels below the top of the screen.
    static constexpr float TOP_MARGIN = 28.0f;

    /// Hidden until `show_notice`; anchored at the top centre of its parent.
    NoticeLine();

    /// Shows `text` from now on, in place of any notice still shown.
    void show_notice(std::string_view text);

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _draw(engine::ui::Painter& painter) override;
    [[nodiscard]] engine::ui::Rect _visual_rect() const override;
    void _process(double dt) override;

private:
    /// The opacity `elapsed_` seconds into the notice.
    [[nodiscard]] float _opacity_at(double t) const;

    engine::ui::StyleBox pill_;
    glm::vec2 padding_{0.0f};
    double elapsed_ = 0.0;
    float from_opacity_ = 0.0f;  // where the fade-in starts: 0, or the opacity of the notice replaced
};

}  // namespace verdantia::game
