#pragma once
// The colour pass: the scene as the camera sees it, into the scene buffer. Opaque draws first, grouped
// by shader, lit by the frame's lights and shadowed by the shadow maps; then the procedural sky
// behind them; then blended draws far to near; then line meshes. A multisampled scene buffer is
// resolved at the end.

#include <cstdint>

namespace verdantia::engine {

class DrawList;
class FrameTargets;
class GpuCache;
class MaterialBinder;
class Scene;
class ShaderProgram;
class ShadowPass;
struct DrawItem;
struct FrameUniforms;
struct RenderStats;

/// Main-thread object of the renderer; needs its GL context current.
class ColorPass {
public:
    /// Every collaborator and program must outlive the pass.
    ColorPass(GpuCache& cache, MaterialBinder& materials, RenderStats& stats, ShaderProgram& sky, ShaderProgram& lines)
        : cache_(cache), materials_(materials), stats_(stats), sky_(sky), lines_(lines) {}

    /// Draws `draws` (sorted here into drawing order) and the lines and sky of `scene` into the scene
    /// buffer of `targets` with the frame's values `f` of frame
    /// `frame_stamp` and the maps of `shadows`.
    void render(const Scene& scene, DrawList& draws, const ShadowPass& shadows, const FrameUniforms& f,
                uint64_t frame_stamp, const FrameTargets& targets);

private:
    void draw(const DrawItem& item);
    void draw_sky(const FrameUniforms& f, uint64_t frame_stamp);
    void draw_lines(const Scene& scene, const FrameUniforms& f, uint64_t frame_stamp);

    GpuCache& cache_;
    MaterialBinder& materials_;
    RenderStats& stats_;
    ShaderProgram& sky_;
    ShaderProgram& lines_;
};

}  // namespace verdantia::engine
