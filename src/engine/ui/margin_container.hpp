#pragma once
// `MarginContainer`: its children over its rectangle less a margin on each side.

#include "engine/ui/container.hpp"

namespace verdantia::engine::ui {

class MarginContainer : public Container {
public:
    explicit MarginContainer(Sides margins = {});

    void set_margins(Sides margins);
    void set_margins(float left, float top, float right, float bottom) { set_margins(Sides{left, top, right, bottom}); }
    [[nodiscard]] const Sides& margins() const { return _margins; }

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _sort_children() override;

private:
    Sides _margins;
};

}  // namespace verdantia::engine::ui
