/*
 * Saves pictures as PNG by wrapping the ARGB32 words in a temporary cairo surface. A bitmap
 * context is first turned into an image and then takes the same route.
 */
#include "CoreGraphics/CGImagePNG.h"

#include <cairo.h>

#include <filesystem>
#include <system_error>

#include "CoreGraphics/CGBitmapContext.h"

bool CGImageWritePNG(const CGImage& image, const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The error code keeps this from throwing; if the folder is still missing, the write below
    // fails and gives false.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // Cairo wants a mutable pointer and does not copy the words, so the image must outlive the
    // surface.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.argb32().data()));
    int w = static_cast<int>(image.width()), h = static_cast<int>(image.height());
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}

bool CGBitmapContextWritePNG(const CGContextRef& context, const std::string& path) {
    CGImageRef image = CGBitmapContextCreateImage(context);
    return image && CGImageWritePNG(*image, path);
}
