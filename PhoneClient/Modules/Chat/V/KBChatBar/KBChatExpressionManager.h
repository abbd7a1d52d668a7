#pragma once
// The built-in emoji set, read once from the resource "emotion.json": a JSON
// array of {"v": look, "m": key}. A look is either the emoji text itself,
// drawn into an image once when the table is made, or a scheme-less URL
// ("//host/path") of a remote image. The key is the short text that stands
// for the emoji in message text.
//
// The table offers the emoji in file order for the panel's pages of 24, and
// a key → look map that every chat text parser shows keys with. It is made
// on the first sharedManager() call (the launch does that) and never changes
// afterwards. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "Foundation/NSIndexPath.h"
#include "UIKit/Image/UIImage.h"

class NSBundle;

// What a key shows: a drawn image, or the URL text of a remote image.
using KBEmoticonLook = std::variant<UIImageRef, std::string>;
using KBEmoticonMap = std::map<std::string, KBEmoticonLook, std::less<>>;

class KBEmotionModel : public NSObject {
    PF_CLASS(KBEmotionModel, NSObject)
  public:
    // One array element; anything that is not an object gives an empty model.
    static Ref<KBEmotionModel> modelFromDictionary(const JsonValue& element);

    // The element's "m"; none when it has no text "m".
    std::optional<std::string> key;
    bool isUrl = false;
    // Only for a remote look: "http:" followed by "v".
    std::string imageString;
    // Only for a drawn look: "v" drawn in the 33-point font.
    UIImageRef emjImage;
    std::string emjStr;  // kept for the record's shape; nothing uses it
};

class KBChatExpressionManager : public NSObject {
    PF_CLASS(KBChatExpressionManager, NSObject)
  public:
    static constexpr int64_t kCountPerPage = 24;

    // The table of the current runtime, made on the first call.
    static Ref<KBChatExpressionManager> sharedManager();

    // Every emoji in file order.
    const std::vector<Ref<KBEmotionModel>>& qqEmotions() const { return qqEmotions_; }
    // Key → look of the last element with that key; elements without a key
    // or without a look have no entry.
    const KBEmoticonMap& qqMapper() const { return qqMapper_; }
    int64_t countPerPage() const { return kCountPerPage; }
    // The resource bundle "Emoji.bundle" when the app has one; nothing reads it.
    const Ref<NSBundle>& qqBundle() const { return qqBundle_; }

    // Pages of the emoji set: count ÷ 24 rounded up.
    int64_t numberOfPages() const;
    // The emoji of page `row` (a negative page counts as 0) of set `section`;
    // empty for any set but 0 and for a page past the end.
    std::vector<Ref<KBEmotionModel>> emotionsAtIndexPath(const NSIndexPath& indexPath) const;

    // Builds a table from the bytes of an emotion file; one that does not
    // parse, or is not an array, gives an empty table.
    static Ref<KBChatExpressionManager> tableFromData(const std::string& bytes);

  private:
    void load(const std::string& bytes);

    std::vector<Ref<KBEmotionModel>> qqEmotions_;
    KBEmoticonMap qqMapper_;
    Ref<NSBundle> qqBundle_;
};
