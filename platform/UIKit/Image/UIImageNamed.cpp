// Named images from the app's resources: "images/<name>[@2x|@3x].png", then
// ".jpg", preferring the variant of the screen's scale, then the drawn
// images of the catalogue; found images are kept for the life of the
// process (as the platform's named-image cache).
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "Core/Runtime.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Image/UIImageCatalogue.h"

namespace {

struct NamedImageCache {
    std::mutex mutex;
    std::map<std::string, UIImageRef> images;
};

NamedImageCache& namedImages() {
    return platform::Runtime::current().slot<NamedImageCache>();
}

// Variant scales in the order they are tried: the screen's first.
std::array<int, 3> variantOrder(CGFloat screenScale) {
    const int s = static_cast<int>(std::lround(screenScale));
    if (s >= 3) return {3, 2, 1};
    if (s == 2) return {2, 3, 1};
    return {1, 2, 3};
}

// Splits "name.png" into ("name", "png") for the image types we read; any
// other name is all name.
std::pair<std::string, std::string> splitName(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    const std::string ext = lowercase(name.substr(dot + 1));
    static const std::array<const char*, 5> known = {"png", "jpg", "jpeg", "gif", "webp"};
    for (const char* k : known) {
        if (ext == k) return {name.substr(0, dot), name.substr(dot + 1)};
    }
    return {name, ""};
}

UIImageRef lookUp(const NSBundle& bundle, const std::string& name, CGFloat screenScale) {
    auto [base, ext] = splitName(name);
    std::vector<std::string> types;
    if (ext.empty()) {
        types = {"png", "jpg"};
    } else {
        types = {ext};
    }
    for (const auto& type : types) {
        for (int scale : variantOrder(screenScale)) {
            const std::string file = scale == 1 ? base : base + "@" + std::to_string(scale) + "x";
            const std::string path = bundle.pathForResource(file, type, "images");
            if (path.empty()) continue;
            auto data = NSData::dataWithContentsOfFile(path);
            if (!data) continue;
            if (auto image = UIImage::imageWithData(*data, scale)) return image;
        }
    }
    return nullptr;
}

}  // namespace

UIImageRef UIImage::imageNamed(const std::string& name) {
    // A name is one path component: nothing from outside reaches a file
    // beyond the images folder.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos) {
        return nullptr;
    }
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return nullptr;
    const CGFloat screenScale = platform::detail::imageContextScreenScale();
    const std::string key =
        bundle->resourcePath() + '\n' + std::to_string(std::lround(screenScale)) + '\n' + name;
    auto& cache = namedImages();
    {
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.images.find(key); it != cache.images.end()) return it->second;
    }
    UIImageRef found = lookUp(*bundle, name, screenScale);
    if (!found) found = platform::uikit::drawnImage(name, screenScale);
    // "name.png" asks for the picture whatever makes it.
    if (!found && !splitName(name).second.empty())
        found = platform::uikit::drawnImage(splitName(name).first, screenScale);
    if (!found) {
        platform::detail::noteImageNamedMiss(name);
        return nullptr;
    }
    // Tools that show what is on the screen name the image by this.
    auto named = found->derived();
    named->name_ = name;
    UIImageRef image = named;
    std::lock_guard lock(cache.mutex);
    // Another thread may have loaded it meanwhile: keep the first.
    return cache.images.emplace(key, image).first->second;
}

namespace platform::testing {
void clearImageNamedCache() {
    auto& cache = namedImages();
    std::lock_guard lock(cache.mutex);
    cache.images.clear();
}
}  // namespace platform::testing
