#include "Render/StatusBar.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "Foundation/NSDate.h"
#include "Foundation/NSTimeZone.h"
#include "UIKit/Text/NSStringDrawing.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/UIApplication.h"

namespace platform::render {

namespace {

constexpr CGFloat kFontSize = 12;
constexpr CGFloat kBatteryWidth = 22;
constexpr CGFloat kBatteryHeight = 10.5;
constexpr CGFloat kBatteryRight = 8;

void paintBattery(cairo_t* cr, CGRect bar, const UIColor& ink) {
    const CGFloat x = bar.size.width - kBatteryRight - kBatteryWidth - 2;
    const CGFloat y = bar.origin.y + std::round((bar.size.height - kBatteryHeight) / 2);
    cairo_set_source_rgba(cr, ink.r, ink.g, ink.b, ink.a * 0.4);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, kBatteryWidth - 1, kBatteryHeight - 1);
    cairo_stroke(cr);
    // The contact nub.
    cairo_rectangle(cr, x + kBatteryWidth + 0.5, y + kBatteryHeight / 2 - 2, 1.5, 4);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, ink.r, ink.g, ink.b, ink.a);
    cairo_rectangle(cr, x + 2, y + 2, kBatteryWidth - 4, kBatteryHeight - 4);
    cairo_fill(cr);
}

}  // namespace

std::string statusBarTime() {
    const NSDate now = NSDate::date();
    const double local =
        now.timeIntervalSince1970() + NSTimeZone::defaultTimeZone().secondsFromGMTForDate(now);
    const long long minutes = static_cast<long long>(std::floor(local / 60));
    const long long ofDay = ((minutes % 1440) + 1440) % 1440;
    char text[8];
    std::snprintf(text, sizeof text, "%02lld:%02lld", ofDay / 60, ofDay % 60);
    return text;
}

void paintStatusBar(cairo_t* cr) {
    Ref<UIApplication> app = UIApplication::existingApplication();
    if (!cr || !app) return;
    const CGRect bar = app->statusBarFrame();
    if (bar.size.height <= 0 || bar.size.width <= 0) return;
    const UIColor ink = app->statusBarStyle() == UIStatusBarStyle::LightContent
                            ? UIColor::whiteColor()
                            : UIColor::blackColor();
    cairo_save(cr);
    // The time sits in the lower part of a tall bar, level with the
    // battery, as on a device with a sensor housing.
    const CGFloat lineHeight = std::min<CGFloat>(bar.size.height, 20);
    const CGRect line = CGRectMake(bar.origin.x, bar.origin.y + bar.size.height - lineHeight,
                                   bar.size.width, lineHeight);
    const NSAttributes attributes{
        {NSFontAttributeName, UIFont::systemFontOfSize(kFontSize, UIFontWeightSemibold)},
        {NSForegroundColorAttributeName, ink}};
    const std::string time = statusBarTime();
    const CGSize s = sizeWithAttributes(time, attributes);
    drawAtPoint(time, cr,
                CGPointMake(std::round(line.origin.x + (line.size.width - s.width) / 2),
                            std::round(line.origin.y + (line.size.height - s.height) / 2)),
                attributes);
    paintBattery(cr, line, ink);
    cairo_restore(cr);
}

}  // namespace platform::render
