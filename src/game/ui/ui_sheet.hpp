#pragma once
// The icon and style sheet: every icon type and every style of the theme, at the desktop scale (1.0)
// and the phone scale (1.38), laid out with captions over a soft gradient backdrop (so translucent
// styles read), in one PNG. Needs no GL and no window: the interface toolkit draws it in memory.
// `verdantia --ui-sheet PATH` and the scenario command of the same name call it; the golden-image
// test compares it with tests/data/ui/ui_sheet_golden.png.

#include <filesystem>

#include "engine/image/image.hpp"

namespace verdantia::game {

/// Draws the sheet. Empty if the drawing surface cannot be made. Leaves the interface scale override
/// as it found it.
[[nodiscard]] engine::Image draw_ui_sheet();

/// Draws the sheet and writes it to `png`. Returns false (and logs why) if it cannot be drawn or
/// written; the file is then absent or left as it was.
[[nodiscard]] bool render_ui_sheet(const std::filesystem::path& png);

}  // namespace verdantia::game
