#pragma once
// `GridContainer`: children in rows of `columns` cells, filled left to right and top to bottom. Each
// column is as wide as its widest child and each row as tall as its tallest; columns (rows) with an
// expanding child share the spare width (height) equally.

#include "engine/ui/container.hpp"

namespace verdantia::engine::ui {

class GridContainer : public Container {
public:
    explicit GridContainer(int columns = 1, float h_separation = 4.0f, float v_separation = 4.0f);

    void set_columns(int columns);
    [[nodiscard]] int columns() const { return _columns; }
    void set_separation(float h, float v);

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _sort_children() override;

private:
    int _columns;
    float _h_sep;
    float _v_sep;
};

}  // namespace verdantia::engine::ui
