#pragma once

#include "shell/render/circle_mesh.hpp"
#include "shell/shell.hpp"

// A shell that does what the real one does on the CPU per frame and nothing
// more: clear empties the renderer's batch and draw_circle appends to it,
// with no X and no GL. Not the program's: the frame body runs on it where
// it is measured (bench/) and where its allocations are counted
// (tests/scene/).
struct BatchShell {
    AreaSize size{800.0f, 600.0f};
    PointerPosition pointer{0.0f, 0.0f};
    CircleBatch batch;
};

inline AreaSize drawing_area_size(const BatchShell& shell)
{
    return shell.size;
}

inline PointerPosition pointer_position(const BatchShell& shell)
{
    return shell.pointer;
}

inline void clear(BatchShell& shell, const Color&)
{
    clear_circles(shell.batch);
}

inline void draw_circle(BatchShell& shell, float x, float y, float radius, const Color& color)
{
    add_circle(shell.batch, x, y, radius, color);
}
