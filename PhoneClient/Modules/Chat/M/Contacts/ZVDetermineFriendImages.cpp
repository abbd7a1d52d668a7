// Avatar eviction from the shared image cache, and the small store of image
// bytes in "imageDate.plist" (the name is the stored file's own).
#include <cstddef>

#include "Foundation/NSData.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "UIKit/Image/UIImage.h"
#include "app/Tools/JTWebImageManager.h"

namespace {

// Ids of exactly 10 characters are groups when only the id is known.
constexpr size_t kGroupIdLength = 10;
// Stored texts of this length or shorter are not taken for images.
constexpr size_t kMinImageText = 10;

std::string imageDataFile() {
    auto dirs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (dirs.empty()) return {};
    return stringByAppendingPathComponent(dirs.front(), "imageDate.plist");
}

// The stored dictionary; empty when the file is missing or unreadable.
JsonValue readImageData() {
    auto plist = NSPropertyListSerialization::propertyListWithContentsOfFile(imageDataFile());
    if (!plist || !plist->is_object()) return JsonValue::object();
    return *plist;
}

void writeImageData(const JsonValue& dict) {
    const std::string path = imageDataFile();
    if (path.empty()) return;
    if (!NSPropertyListSerialization::writePropertyList(dict, path, NSPropertyListFormat::XML))
        LOG_ERROR("friend images not saved to %s", path.c_str());
}

}  // namespace

void ZVDetermineFriend::cleaWebImageWith(const std::string& id) {
    const std::string url =
        id.size() == kGroupIdLength ? ZVgroupHeadImageUrlImage(id) : ZVHeadImageUrlImage(id);
    // The loader keys an image by its URL's absolute string.
    JTWebImageManager::sharedManager()->removeImageForKey(url);
}

void ZVDetermineFriend::cleaWebImage() {
    auto cache = JTWebImageManager::sharedManager();
    cache->clearDiskOnCompletion(nullptr);
    cache->clearCache();
}

void ZVDetermineFriend::saveImageDataWith(const std::optional<NSData>& data,
                                          const std::optional<std::string>& key) {
    if (!data || !key) return;
    JsonValue dict = readImageData();
    dict[*key] = data->base64EncodedString();
    writeImageData(dict);
}

Ref<const UIImage> ZVDetermineFriend::getImageDataWith(const std::string& key) {
    JsonValue dict = readImageData();
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_string()) return nullptr;
    const auto& text = it->get_ref<const std::string&>();
    if (text.size() <= kMinImageText) return nullptr;
    auto bytes =
        NSData::initWithBase64EncodedString(text, NSDataBase64DecodingIgnoreUnknownCharacters);
    if (!bytes) return nullptr;
    return UIImage::imageWithData(*bytes);
}

void ZVDetermineFriend::clearPlistImageData() {
    writeImageData(JsonValue::object());
}
