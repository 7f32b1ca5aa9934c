#include "engine/ui/raster_cache.hpp"

#include <cmath>
#include <list>
#include <string>
#include <unordered_map>

#include "engine/core/log.hpp"

namespace verdantia::engine::ui {
namespace {

struct Picture {
    std::string key;           // the caller's key, the bounds and the phase
    cairo_surface_t* surface;  // owned; ARGB32, premultiplied, transparent where nothing was drawn
    size_t bytes;
};

// Least recently used first out. The index holds views of the keys inside the list's nodes, which never
// move.
struct Cache {
    std::list<Picture> pictures;  // most recently used first
    std::unordered_map<std::string_view, std::list<Picture>::iterator> index;
    size_t bytes = 0;
    long long rasterised = 0;
    bool enabled = true;
    std::string lookup;  // the full key of the picture being looked up

    Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    ~Cache() { clear(); }

    void drop_last() {
        Picture& p = pictures.back();
        index.erase(p.key);
        bytes -= p.bytes;
        cairo_surface_destroy(p.surface);
        pictures.pop_back();
    }
    void clear() {
        while (!pictures.empty()) drop_last();
    }
};

Cache& cache() {
    thread_local Cache c;
    return c;
}

bool whole(double v) {
    return v == std::floor(v);
}

}  // namespace

bool draw_cached(cairo_t* cr, const RasterKey& key, const Rect& bounds, RasterDrawFn draw, void* context) {
    Cache& c = cache();
    if (!c.enabled) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1.0 || m.yy != 1.0 || m.xy != 0.0 || m.yx != 0.0) return false;
    // Groups and offset targets map user space to pixels through the surface's device transform as well.
    cairo_surface_t* target = cairo_get_group_target(cr);
    double sx = 1.0, sy = 1.0, dx = 0.0, dy = 0.0;
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_get_device_offset(target, &dx, &dy);
    if (sx != 1.0 || sy != 1.0 || !whole(dx) || !whole(dy)) return false;

    // The pixels the bounds touch, in the coordinates that an identity matrix gives.
    const double left = m.x0 + bounds.position.x, top = m.y0 + bounds.position.y;
    const double px = std::floor(left), py = std::floor(top);
    const double pw = std::ceil(left + bounds.size.x) - px, ph = std::ceil(top + bounds.size.y) - py;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(pw) || !std::isfinite(ph)) return false;
    if (!(bounds.size.x > 0.0f && bounds.size.y > 0.0f) || pw < 1.0 || ph < 1.0) return true;  // nothing to show
    if (pw * ph * 4.0 > static_cast<double>(RASTER_PICTURE_MAX_BYTES)) return false;
    const int w = static_cast<int>(pw), h = static_cast<int>(ph);
    // Where the caller's origin falls on the picture: the sub-pixel phase is part of how it looks.
    const double ox = m.x0 - px, oy = m.y0 - py;

    // The caller's key, the bounds and the phase, in a buffer kept between calls (a hit allocates nothing).
    std::string& full = c.lookup;
    full.assign(key.bytes());
    const float place[4] = {bounds.position.x, bounds.position.y, bounds.size.x, bounds.size.y};
    const double phase[2] = {ox, oy};
    full.append(reinterpret_cast<const char*>(place), sizeof place);
    full.append(reinterpret_cast<const char*>(phase), sizeof phase);
    cairo_surface_t* picture = nullptr;
    if (auto it = c.index.find(full); it != c.index.end()) {
        c.pictures.splice(c.pictures.begin(), c.pictures, it->second);
        picture = it->second->surface;
    } else {
        std::string owned = full;  // `draw` may look up pictures of its own, which reuses `full`
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            log_error("[UI] cairo_image_surface_create (cached picture {}x{}): {}", w, h,
                      cairo_status_to_string(cairo_surface_status(s)));
            cairo_surface_destroy(s);
            return false;
        }
        cairo_t* pc = cairo_create(s);
        cairo_translate(pc, ox, oy);
        draw(context, pc);
        const cairo_status_t st = cairo_status(pc);
        cairo_destroy(pc);
        if (st != CAIRO_STATUS_SUCCESS) {
            log_error("[UI] drawing a cached picture: {}", cairo_status_to_string(st));
            cairo_surface_destroy(s);
            return false;
        }
        cairo_surface_flush(s);
        ++c.rasterised;
        const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(s)) * static_cast<size_t>(h);
        c.pictures.push_front(Picture{std::move(owned), s, bytes});
        c.index.emplace(c.pictures.front().key, c.pictures.begin());
        c.bytes += bytes;
        while (c.bytes > RASTER_CACHE_BYTES && c.pictures.size() > 1) c.drop_last();
        picture = s;
    }

    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, picture, px, py);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

RasterCacheStats raster_cache_stats() {
    const Cache& c = cache();
    return {static_cast<int>(c.pictures.size()), c.bytes, c.rasterised};
}

void clear_raster_cache() {
    cache().clear();
}

void set_raster_cache_enabled(bool enabled) {
    cache().enabled = enabled;
}

}  // namespace verdantia::engine::ui
