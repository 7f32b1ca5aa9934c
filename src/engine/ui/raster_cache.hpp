#pragma once
// The raster cache: pictures that are costly to rasterise but look the same frame after frame (a styled
// box with its shadow, a line icon, a shaped text) are drawn once into a transparent ARGB32 image and
// composited from it afterwards, which costs one blit instead of a scan conversion per row and shape.
//
// A picture is identified by a `RasterKey` (every value that decides how it looks, in the caller's own
// space), its bounds in that space, and the sub-pixel phase at which the caller's space sits on the
// target's pixel grid. It is used only while the caller's space is a plain translation of the pixel
// grid; under scale or rotation (a press animation, a spinning icon) callers draw directly.
//
// Whether a picture goes through the cache depends only on the key, the bounds and the transform, never
// on what was drawn before, so a region repainted later matches a full repaint byte for byte. Drawing
// into a picture and compositing it over the target is the same OVER arithmetic as drawing onto the
// target, up to one level of rounding on translucent edges.
//
// One cache per thread (the interface draws on the main thread); least recently used pictures are
// dropped once the cache holds more than `RASTER_CACHE_BYTES`.

#include <cairo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/ui/color.hpp"
#include "engine/ui/rect.hpp"

namespace verdantia::engine::ui {

/// Bytes of pixel data the cache of one thread keeps at most.
inline constexpr size_t RASTER_CACHE_BYTES = size_t{32} << 20;
/// Pictures larger than this are drawn directly, never through the cache (a quarter of the budget).
inline constexpr size_t RASTER_PICTURE_MAX_BYTES = RASTER_CACHE_BYTES / 4;

/// Everything that decides how a picture looks, as bytes. Start it with a name for the kind of picture so
/// that keys of different kinds never meet.
class RasterKey {
public:
    explicit RasterKey(std::string_view kind) {
        _bytes.reserve(RESERVED);  // a styled box's key is about a hundred bytes: one allocation, not four
        add(kind);
    }

    RasterKey& add(float v) { return _raw(&v, sizeof v); }
    RasterKey& add(double v) { return _raw(&v, sizeof v); }
    RasterKey& add(int v) { return _raw(&v, sizeof v); }
    RasterKey& add(bool v) { return add(v ? 1 : 0); }
    /// Length first, so that ("ab", "c") and ("a", "bc") differ.
    RasterKey& add(std::string_view s) {
        add(static_cast<int>(s.size()));
        _bytes.append(s);
        return *this;
    }
    /// A string literal is text (without this overload it would convert to bool).
    RasterKey& add(const char* s) { return add(std::string_view(s)); }
    RasterKey& add(const Color& c) { return add(c.r).add(c.g).add(c.b).add(c.a); }
    RasterKey& add(const Rect& r) { return add(r.position.x).add(r.position.y).add(r.size.x).add(r.size.y); }

    [[nodiscard]] const std::string& bytes() const { return _bytes; }
    /// Hands the bytes over, leaving the key empty.
    [[nodiscard]] std::string take_bytes() && { return std::move(_bytes); }

private:
    static constexpr size_t RESERVED = 128;
    RasterKey& _raw(const void* p, size_t n) {
        _bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string _bytes;
};

/// Called with a fresh context on a transparent picture whose user space is the caller's space (the same
/// coordinates as `cr` had, shifted onto the picture's pixels); draws what the caller would have drawn.
using RasterDrawFn = void (*)(void* context, cairo_t* cr);

/// Composites the picture of `key` over `cr`'s target at the place `bounds` (in `cr`'s user space) has
/// there, rasterising it first with `draw` if the cache does not hold it. Painting outside `bounds` is
/// cut off. Returns false, having drawn nothing, when `cr`'s user space is not a whole-pixel translation
/// of the target, the picture is too large for the cache or cannot be made: the caller then draws
/// directly. Honours `cr`'s clip; uses the OVER operator.
[[nodiscard]] bool draw_cached(cairo_t* cr, const RasterKey& key, const Rect& bounds, RasterDrawFn draw, void* context);

/// The same with any callable `fn(cairo_t*)`.
template <typename Fn>
[[nodiscard]] bool draw_cached(cairo_t* cr, const RasterKey& key, const Rect& bounds, Fn&& fn) {
    using F = std::remove_reference_t<Fn>;
    return draw_cached(
        cr, key, bounds, [](void* c, cairo_t* pc) { (*static_cast<F*>(c))(pc); },
        const_cast<void*>(static_cast<const void*>(&fn)));
}

/// What the cache of this thread holds and has done; for tests and benchmarks.
struct RasterCacheStats {
    int pictures = 0;          // held now
    size_t bytes = 0;          // pixel bytes held now
    long long rasterised = 0;  // pictures drawn into the cache since the thread started
};
[[nodiscard]] RasterCacheStats raster_cache_stats();

/// Drops every picture of this thread's cache (the counters stay).
void clear_raster_cache();

/// Turns the cache of this thread on (the default) or off. Off, `draw_cached` returns false at once, so
/// everything is rasterised directly: for comparing the two in tests and for chasing drawing faults.
void set_raster_cache_enabled(bool enabled);

}  // namespace verdantia::engine::ui
