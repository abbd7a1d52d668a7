#pragma once
// Text with attributes: a string plus runs of attributes over UTF-16 ranges.
// Keys are strings, values are std::any. Adjacent runs with equal
// attributes merge, so the runs a reader sees are always the longest ones.
//
// Attribute values are equal when:
//  - both hold strings (std::string or const char*) with the same text;
//  - both hold numbers (any arithmetic type but bool) of the same value, or
//    both hold bools of the same value;
//  - both hold a type registered with NSRegisterAttributeValueEquality<T>()
//    (NSParagraphStyle is registered) and its operator== says so;
//  - otherwise only when they are the same stored value: the parts of one
//    run split by an edit stay equal and merge back, while two separately
//    added values of an unregistered type never merge.
//
// Ranges out of bounds (the platform raised) are clamped to the text; a
// range starting past the end does nothing.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Foundation/NSStringUtil.h"

using NSAttributes = std::map<std::string, std::any, std::less<>>;

inline constexpr const char* NSFontAttributeName = "NSFont";
inline constexpr const char* NSForegroundColorAttributeName = "NSColor";
inline constexpr const char* NSBackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr const char* NSParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr const char* NSUnderlineStyleAttributeName = "NSUnderline";
inline constexpr const char* NSAttachmentAttributeName = "NSAttachment";
inline constexpr const char* NSLinkAttributeName = "NSLink";
inline constexpr const char* NSKernAttributeName = "NSKern";

namespace platform::detail {
using AnyEquality = bool (*)(const std::any&, const std::any&);
void registerAttributeEquality(std::type_index type, AnyEquality equal);
}  // namespace platform::detail

// Makes attribute values of type T compare with T's operator==.
template <class T>
void NSRegisterAttributeValueEquality() {
    platform::detail::registerAttributeEquality(
        typeid(T), [](const std::any& a, const std::any& b) {
            return *std::any_cast<T>(&a) == *std::any_cast<T>(&b);
        });
}

// Equality of two attribute values by the rules above, without the
// same-stored-value case.
bool NSAttributeValuesEqual(const std::any& a, const std::any& b);

class NSAttributedString {
  public:
    NSAttributedString() = default;
    explicit NSAttributedString(std::string_view string, const NSAttributes& attributes = {});

    uint64_t length() const { return text_.size(); }
    std::string string() const;

    // The attributes at UTF-16 index `index` and, when asked, the longest
    // range around it with the same attributes. Out of range: no attributes
    // and {NSNotFound, 0}.
    NSAttributes attributesAtIndex(uint64_t index, NSRange* effectiveRange = nullptr) const;
    // The value of `key` at `index` (empty when absent) and the longest
    // range around it with the same value (or the same absence).
    std::any attributeAtIndex(std::string_view key, uint64_t index,
                              NSRange* effectiveRange = nullptr) const;

    NSAttributedString attributedSubstringFromRange(NSRange range) const;

    // Walks the runs that meet `range`, each clipped to it.
    void enumerateAttributesInRange(
        NSRange range,
        const std::function<void(const NSAttributes&, NSRange, bool* stop)>& block) const;
    // Walks the ranges over which `key` has one value (empty when absent).
    void enumerateAttributeInRange(
        std::string_view key, NSRange range,
        const std::function<void(const std::any& value, NSRange, bool* stop)>& block) const;

    bool isEqualToAttributedString(const NSAttributedString& other) const;
    bool operator==(const NSAttributedString& other) const {
        return isEqualToAttributedString(other);
    }

  protected:
    friend class NSMutableAttributedString;
    using Value = std::shared_ptr<const std::any>;
    using RunAttributes = std::map<std::string, Value, std::less<>>;
    struct Run {
        uint64_t length = 0;
        RunAttributes attributes;
    };

    static RunAttributes store(const NSAttributes& attributes);
    static NSAttributes load(const RunAttributes& attributes);
    static bool sameAttributes(const RunAttributes& a, const RunAttributes& b);
    // Clamps `range` to the text; false when it starts past the end.
    bool clamp(NSRange& range) const;
    // Makes a run boundary at `pos`; returns the index of the run starting
    // there (runs_.size() at the end).
    size_t splitAt(uint64_t pos);
    // Drops empty runs and merges equal neighbours.
    void normalize();

    std::u16string text_;
    std::vector<Run> runs_;
};

class NSMutableAttributedString : public NSAttributedString {
  public:
    using NSAttributedString::NSAttributedString;
    NSMutableAttributedString(const NSAttributedString& other) : NSAttributedString(other) {}

    void setAttributes(const NSAttributes& attributes, NSRange range);
    void addAttribute(std::string_view key, std::any value, NSRange range);
    void addAttributes(const NSAttributes& attributes, NSRange range);
    void removeAttribute(std::string_view key, NSRange range);

    // New characters take the attributes of the first replaced character;
    // for an empty range, those of the character before it, else the one
    // after it.
    void replaceCharactersInRange(NSRange range, std::string_view string);
    // New characters keep exactly their own attributes.
    void replaceCharactersInRange(NSRange range, const NSAttributedString& string);
    void insertAttributedString(const NSAttributedString& string, uint64_t location);
    void appendAttributedString(const NSAttributedString& string);
    void deleteCharactersInRange(NSRange range);

  private:
    // Applies `edit` to the attributes of every run inside `range`.
    void editRuns(NSRange range, const std::function<void(RunAttributes&)>& edit);
};
