#pragma once
// `CenterContainer`: each child at its minimum size in the middle of the container (whole pixels).

#include "engine/ui/container.hpp"

namespace verdantia::engine::ui {

class CenterContainer : public Container {
protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _sort_children() override;
};

}  // namespace verdantia::engine::ui
