#pragma once
// Where the slider check page's track and knob lie on the screen, from the
// web view's frame, and what a picture of the screen (one pixel a point)
// shows there: the grey track of a page that is drawn, the green fill of a
// check that passed. In the login screen's 40-point view the track fills the
// view's height, 20 points in from each side.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Core/Json.h"
#include "Testing/Harness.h"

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

// The pixels of a PNG file; none when it cannot be read.
class Picture {
  public:
    explicit Picture(const std::string& png)
        : surface_(cairo_image_surface_create_from_png(png.c_str()), &cairo_surface_destroy) {
        if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) return;
        cairo_surface_flush(surface_.get());
        width_ = cairo_image_surface_get_width(surface_.get());
        height_ = cairo_image_surface_get_height(surface_.get());
        stride_ = cairo_image_surface_get_stride(surface_.get());
        data_ = cairo_image_surface_get_data(surface_.get());
    }
    // Calls `f(r, g, b)` for the pixels of the rectangle inside the picture
    // until it answers true; whether one did.
    template <typename F>
    bool any(int left, int top, int right, int bottom, F f) const {
        for (int y = std::max(top, 0); y <= bottom && y < height_ && data_; ++y)
            for (int x = std::max(left, 0); x <= right && x < width_; ++x) {
                const uint32_t p = *reinterpret_cast<const uint32_t*>(data_ + y * stride_ + x * 4);
                if (f(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF))) return true;
            }
        return false;
    }

  private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
    int width_ = 0, height_ = 0, stride_ = 0;
    const unsigned char* data_ = nullptr;
};

// Whether a pixel of the column inside the band matches `wanted`.
template <typename Wanted>
bool columnHas(const std::string& png, const SliderPlace& place, Wanted wanted) {
    const int x = int(place.column);
    return Picture(png).any(x, int(place.top), x, int(place.bottom), wanted);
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
    int white = 0;
    Picture(png).any(int(place.label.x) - 30, int(place.label.y) - 8, int(place.label.x) + 30,
                     int(place.label.y) + 8, [&](int r, int g, int b) {
                         white += r > 235 && g > 235 && b > 235;
                         return white >= 4;
                     });
    return white >= 4;
}

// Takes pictures into `path` with `shoot(path)` until `shows(path, place)`
// holds, for up to `seconds`; whether it did.
template <typename Shoot, typename Shows>
bool waitForPicture(Shoot shoot, const std::string& path, const SliderPlace& place, Shows shows,
                    double seconds) {
    return platform::testing::waitFor(
        [&] {
            shoot(path);
            return shows(path, place);
        },
        seconds);
}

}  // namespace slidertest
