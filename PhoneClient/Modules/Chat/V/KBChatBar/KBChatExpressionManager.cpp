/*
 * Turns the emotion JSON into the emoji models and the key → look map, and cuts the models into
 * pages. sharedManager() reads the resource and hands its bytes to load(); tableFromData() feeds
 * load() with bytes from the caller. load() makes one model per array element with
 * modelFromDictionary(), then fills the map from the finished models. numberOfPages() and
 * emotionsAtIndexPath() work on the model list alone, so an element without a key or a look still
 * takes a place in a page.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionManager.h"

#include <algorithm>

#include "Core/Runtime.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSJSONSerialization.h"
#include "ui/Image/NSStringImage.h"

namespace {

struct SharedExpressionTable {
    Ref<KBChatExpressionManager> instance;
};

// A missing bundle, path or file comes back as an empty string, which load() turns into an empty
// table.
std::string readResource(const Ref<NSBundle>& bundle) {
    if (!bundle) return {};
    const std::string path = bundle->pathForResource("emotion", "json");
    if (path.empty()) return {};
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return {};
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

}  // namespace

Ref<KBEmotionModel> KBEmotionModel::modelFromDictionary(const JsonValue& element) {
    auto model = alloc<KBEmotionModel>();
    if (!element.is_object()) return model;
    if (auto v = element.find("v"); v != element.end() && v->is_string()) {
        const std::string look = v->get<std::string>();
        if (look.rfind("//", 0) == 0) {
            model->isUrl = true;
            model->imageString = "http:" + look;
        } else {
            model->emjImage = imgaeForSting(look);
        }
    }
    if (auto m = element.find("m"); m != element.end() && m->is_string())
        model->key = m->get<std::string>();
    return model;
}

Ref<KBChatExpressionManager> KBChatExpressionManager::sharedManager() {
    auto& shared = platform::Runtime::current().slot<SharedExpressionTable>();
    if (!shared.instance) {
        auto table = alloc<KBChatExpressionManager>();
        auto main = NSBundle::mainBundle();
        if (main) {
            const std::string bundlePath = main->pathForResource("Emoji", "bundle");
            if (!bundlePath.empty()) table->qqBundle_ = NSBundle::bundleWithPath(bundlePath);
        }
        // The file sits in the main resources themselves, not in that bundle.
        table->load(readResource(main));
        // Stored even when the read failed: the empty table is kept and later calls do not read
        // again.
        shared.instance = table;
    }
    return shared.instance;
}

Ref<KBChatExpressionManager> KBChatExpressionManager::tableFromData(const std::string& bytes) {
    auto table = alloc<KBChatExpressionManager>();
    table->load(bytes);
    return table;
}

void KBChatExpressionManager::load(const std::string& bytes) {
    qqEmotions_.clear();
    qqMapper_.clear();
    if (bytes.empty()) return;
    const auto parsed = NSJSONSerialization::JSONObjectWithData(NSData::fromString(bytes),
                                                                NSJSONReadingAllowFragments);
    // Fragments let a bare number or string parse, so the array test is still needed.
    if (!parsed || !parsed->is_array()) return;
    qqEmotions_.reserve(parsed->size());
    for (const JsonValue& element : *parsed)
        qqEmotions_.push_back(KBEmotionModel::modelFromDictionary(element));
    for (const auto& model : qqEmotions_) {
        if (!model->key) continue;
        if (model->isUrl)
            qqMapper_.insert_or_assign(*model->key, KBEmoticonLook(model->imageString));
        else if (model->emjImage)
            qqMapper_.insert_or_assign(*model->key, KBEmoticonLook(model->emjImage));
        // A look that drew nothing sets nothing (an earlier look of the key stays).
    }
}

int64_t KBChatExpressionManager::numberOfPages() const {
    const auto count = static_cast<int64_t>(qqEmotions_.size());
    // Adding 23 before dividing rounds up: 0 emoji give 0 pages, 24 give 1 and 25 give 2.
    return (count + kCountPerPage - 1) / kCountPerPage;
}

std::vector<Ref<KBEmotionModel>> KBChatExpressionManager::emotionsAtIndexPath(
    const NSIndexPath& indexPath) const {
    if (indexPath.section != 0) return {};
    const int64_t start = std::max<int64_t>(indexPath.row, 0) * kCountPerPage;
    const auto count = static_cast<int64_t>(qqEmotions_.size());
    if (start >= count) return {};
    // The last page may be short: of 30 emoji, row 1 runs from 24 to 30 and gives 6; row 2 would
    // start at 48 and has returned above.
    const int64_t end = std::min(start + kCountPerPage, count);
    return {qqEmotions_.begin() + start, qqEmotions_.begin() + end};
}
