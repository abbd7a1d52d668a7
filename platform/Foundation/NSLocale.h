#pragma once
// A locale, named by its identifier ("zh_CN", "en_US_POSIX"). The current
// locale is "zh_CN" unless a test or the app sets another.
#include <string>

class NSLocale {
  public:
    static NSLocale currentLocale();
    static void setCurrentLocale(const NSLocale& locale);
    static NSLocale localeWithLocaleIdentifier(std::string identifier) {
        return NSLocale(std::move(identifier));
    }

    const std::string& localeIdentifier() const { return identifier_; }
    bool operator==(const NSLocale& o) const { return identifier_ == o.identifier_; }

  private:
    explicit NSLocale(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};
