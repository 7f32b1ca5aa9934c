#pragma once
// `BoxContainer`: children in a row (`HBox`) or column (`VBox`), `separation` pixels apart. Children
// that expand share the spare room by their stretch ratios; without any, the row sits at the
// alignment's end of the box. Across the row each child fills the box's height (or width) unless
// its size flags say otherwise.

#include "engine/ui/container.hpp"

namespace verdantia::engine::ui {

enum class Orientation { Horizontal, Vertical };

class BoxContainer : public Container {
public:
    enum class Alignment { Begin, Center, End };

    explicit BoxContainer(Orientation orientation, float separation = 4.0f);

    void set_separation(float px);
    [[nodiscard]] float separation() const { return _separation; }
    void set_alignment(Alignment a);
    [[nodiscard]] Orientation orientation() const { return _orientation; }

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _sort_children() override;

private:
    Orientation _orientation;
    float _separation;
    Alignment _alignment = Alignment::Begin;
};

/// A row.
class HBoxContainer : public BoxContainer {
public:
    explicit HBoxContainer(float separation = 4.0f) : BoxContainer(Orientation::Horizontal, separation) {}
};

/// A column.
class VBoxContainer : public BoxContainer {
public:
    explicit VBoxContainer(float separation = 4.0f) : BoxContainer(Orientation::Vertical, separation) {}
};

}  // namespace verdantia::engine::ui
