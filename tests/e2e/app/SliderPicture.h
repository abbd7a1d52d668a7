#pragma once
// Where the slider check page's track and knob lie on the screen, from the
// web view's frame, and what a picture of the screen (one pixel a point)
// shows there: the grey track of a page that is drawn, the green fill of a
// check that passed. In the login screen's 40-point view the track fills the
// view's height, 20 points in from each side.
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Core/Json.h"

namespace slidertest {

struct Point {
    double x = 0, y = 0;
};

struct SliderPlace {
    // `frame`: the web view's [x, y, width, height] in window points.
    explicit SliderPlace(const JsonValue& frame) {
        const double x = frame[0].get<double>(), y = frame[1].get<double>();
        const double width = frame[2].get<double>();
        knob = {x + 40, y + 20};
        end = {x + width - 6, y + 20};
        column = x + 20 + (width - 40) / 4;
        top = y + 2;
        bottom = y + 38;
        label = {x + width / 2, y + 20};
    }
    Point knob;  // the middle of the knob at rest
    Point end;   // past where the knob stops at the track's right end
    // A column a quarter along the track, clear of the knob and the label,
    // and the rows it crosses the track in.
    double column = 0;
    double top = 0, bottom = 0;
    Point label;  // the middle of the track's label
};

// Whether a pixel of the column inside the band matches `wanted`.
template <typename Wanted>
bool columnHas(const std::string& png, const SliderPlace& place, Wanted wanted) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create_from_png(png.c_str()), &cairo_surface_destroy);
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(picture.get());
    const int width = cairo_image_surface_get_width(picture.get());
    const int height = cairo_image_surface_get_height(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int x = int(place.column);
    if (!data || x < 0 || x >= width) return false;
    for (int y = int(place.top); y <= int(place.bottom) && y < height; ++y) {
        if (y < 0) continue;
        const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        if (wanted(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF))) return true;
    }
    return false;
}

// The page's grey track (#e8e8e8) is on the screen.
inline bool showsTrack(const std::string& png, const SliderPlace& place) {
    return columnHas(png, place, [](int r, int g, int b) {
        return std::abs(r - 0xE8) < 8 && std::abs(g - 0xE8) < 8 && std::abs(b - 0xE8) < 8;
    });
}

// The page passed the check: its green fill (#7ac23c) reaches past a
// quarter of the track and its label turned white ("验证通过"); a knob only
// held at the end shows the fill under the grey label.
inline bool showsPassed(const std::string& png, const SliderPlace& place) {
    const bool filled = columnHas(png, place, [](int r, int g, int b) {
        return std::abs(r - 0x7A) < 24 && std::abs(g - 0xC2) < 24 && std::abs(b - 0x3C) < 24;
    });
    if (!filled) return false;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create_from_png(png.c_str()), &cairo_surface_destroy);
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(picture.get());
    const int width = cairo_image_surface_get_width(picture.get());
    const int height = cairo_image_surface_get_height(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    int white = 0;
    for (int y = int(place.label.y) - 8; y <= int(place.label.y) + 8; ++y)
        for (int x = int(place.label.x) - 30; x <= int(place.label.x) + 30; ++x) {
            if (!data || x < 0 || y < 0 || x >= width || y >= height) continue;
            const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            white += ((p >> 16) & 0xFF) > 235 && ((p >> 8) & 0xFF) > 235 && (p & 0xFF) > 235;
        }
    return white >= 4;
}

}  // namespace slidertest
