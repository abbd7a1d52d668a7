#include "Render/ShadowPainter.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace platform::detail {
namespace {

// Box widths whose three passes together have the variance of a Gaussian
// of `sigma` (the usual split into two odd widths).
std::array<int, 3> boxWidthsFor(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) widths[i] = i < m ? lower : upper;
    return widths;
}

// One box pass along a line of `count` samples `step` apart. Sums stay
// unrounded between passes so the blur is the same in every direction.
void boxLine(float* line, int count, ptrdiff_t step, int radius, std::vector<float>& scratch) {
    scratch.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) scratch[i] = line[i * step];
    const float width = static_cast<float>(2 * radius + 1);
    double sum = 0;
    for (int i = 0; i <= std::min(radius, count - 1); ++i) sum += scratch[i];
    for (int i = 0; i < count; ++i) {
        line[i * step] = static_cast<float>(sum / width);
        const int in = i + radius + 1, out = i - radius;
        if (in < count) sum += scratch[in];
        if (out >= 0) sum -= scratch[out];
    }
}

// How far the three box passes of `sigma` (capped as the blur caps it for a
// plane of `width` × `height`) spread coverage, in pixels.
double blurReach(double sigma, double width, double height) {
    if (!(sigma > 0)) return 0;
    sigma = std::min(sigma, std::max(width, height));
    double reach = 0;
    for (int box : boxWidthsFor(sigma)) reach += (box - 1) / 2;
    return reach;
}

}  // namespace

void boxBlurApproximatingGaussian(uint8_t* pixels, int width, int height, int stride,
                                  double sigma) {
    if (!pixels || width <= 0 || height <= 0 || !(sigma > 0)) return;
    // Beyond the plane's size a wider blur only thins the coverage further;
    // the cap keeps the box widths finite.
    sigma = std::min(sigma, static_cast<double>(std::max(width, height)));
    std::vector<float> plane(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) plane[size_t(y) * width + x] = pixels[y * stride + x];
    std::vector<float> scratch;
    for (int box : boxWidthsFor(sigma)) {
        const int radius = (box - 1) / 2;
        if (radius <= 0) continue;
        for (int y = 0; y < height; ++y)
            boxLine(plane.data() + size_t(y) * width, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x) boxLine(plane.data() + x, height, width, radius, scratch);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * stride + x] = static_cast<uint8_t>(
                std::clamp(std::lround(plane[size_t(y) * width + x]), 0L, 255L));
}

void paintShadow(cairo_t* cr, const ShadowStyle& style,
                 const std::function<void(cairo_t*)>& drawShape) {
    const auto rgba = style.color.rgba();
    const double alpha = std::clamp(rgba[3] * style.opacity, 0.0, 1.0);
    if (!(alpha > 0) || !drawShape) return;

    // The plane covers the current clip, in device pixels.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        minX = std::min(minX, xs[i]), maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]), maxY = std::max(maxY, ys[i]);
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The radius is in points: scale it by the user-to-device factor.
    const double deviceScale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    const double sigma = style.radius * deviceScale;

    // The shape is recorded first, in device space, so the plane need only
    // cover its ink grown by the blur's reach (beyond it the blur leaves
    // zeros), within the clip. A plane of the whole clip costs a full-screen
    // blur for every small shadow.
    cairo_surface_t* shape = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* rc = cairo_create(shape);
    cairo_set_matrix(rc, &m);
    cairo_translate(rc, style.offset.width, style.offset.height);
    cairo_set_source_rgba(rc, 0, 0, 0, 1);
    drawShape(rc);
    cairo_destroy(rc);
    double inkX = 0, inkY = 0, inkW = 0, inkH = 0;
    cairo_recording_surface_ink_extents(shape, &inkX, &inkY, &inkW, &inkH);
    if (!(inkW > 0 && inkH > 0)) {
        cairo_surface_destroy(shape);
        return;
    }
    const double reach = blurReach(sigma, maxX - minX, maxY - minY) + 1;
    minX = std::max(minX, inkX - reach), maxX = std::min(maxX, inkX + inkW + reach);
    minY = std::max(minY, inkY - reach), maxY = std::min(maxY, inkY + inkH + reach);

    const int dx = static_cast<int>(std::floor(minX)), dy = static_cast<int>(std::floor(minY));
    const int w = static_cast<int>(std::ceil(maxX)) - dx,
              h = static_cast<int>(std::ceil(maxY)) - dy;
    if (w <= 0 || h <= 0) {
        cairo_surface_destroy(shape);
        return;
    }

    cairo_surface_t* plane = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(plane) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(plane);
        cairo_surface_destroy(shape);
        return;
    }
    cairo_t* pc = cairo_create(plane);
    cairo_set_source_surface(pc, shape, -dx, -dy);
    cairo_paint(pc);
    cairo_destroy(pc);
    cairo_surface_destroy(shape);

    cairo_surface_flush(plane);
    boxBlurApproximatingGaussian(cairo_image_surface_get_data(plane), w, h,
                                 cairo_image_surface_get_stride(plane), sigma);
    cairo_surface_mark_dirty(plane);

    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], alpha);
    cairo_mask_surface(cr, plane, dx, dy);
    cairo_restore(cr);
    cairo_surface_destroy(plane);
}

}  // namespace platform::detail
