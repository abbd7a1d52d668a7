#pragma once
// Images the app draws instead of shipping picture files. The resource file
// "images/catalogue.json" maps each name to a recipe:
//
//   "name": {"size": [w, h], "glyph": "ligature", "color": "#RRGGBB", ...}
//   "name": {"size": [w, h], "shape": "bubble", "color": "#RRGGBB", ...}
//
// A glyph recipe draws one icon of the pinned icon font ("Material Icons",
// by its ligature name) centred in the image, at "glyphSize" points (the
// image's smaller side when absent), optionally over a "background" colour
// or a vertical "gradient" [top, bottom] with a "corner" radius. A shape
// recipe is drawn with cairo (see UIImageCatalogue.cpp for the shapes and
// their parameters). Sizes are in points; an image is drawn once per
// (name, scale) and kept in the runtime.
//
// UIImage::imageNamed consults the catalogue after the picture files, so a
// file of the same name always wins.
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/Image/UIImage.h"

namespace platform::uikit {

// Every name of the catalogue, sorted.
std::vector<std::string> drawnImageNames();
// The size in points a catalogue name is drawn at; nothing for other names.
std::optional<CGSize> drawnImageSize(const std::string& name);
// The image for a catalogue name at `scale` pixels per point (rounded,
// at least 1); null for other names.
UIImageRef drawnImage(const std::string& name, CGFloat scale);

}  // namespace platform::uikit

namespace platform::testing {
// The names imageNamed found neither as a file nor in the catalogue since
// the runtime started, sorted.
std::vector<std::string> imageNamedMisses();
}  // namespace platform::testing

namespace platform::detail {
// Notes a name imageNamed could not resolve; logs it the first time.
void noteImageNamedMiss(const std::string& name);
}  // namespace platform::detail
