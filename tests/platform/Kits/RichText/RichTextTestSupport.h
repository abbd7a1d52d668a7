#pragma once
// Fixtures of the rich-text tests: a key window on the virtual clock with
// the repository's fonts, a finger that waits by advancing that clock,
// small face images for emoji, and a chat-like parser that knows two codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "ChatLikeParser.h"
#include "CoreGraphics/CGImage.h"
#include "UIKit/UIWindow.h"
#include "platform/Render/RenderTestSupport.h"

namespace richtexttest {

using namespace rendertest;

// A round face of `face` colour with two dark eyes, `points` across at
// scale 2.
inline UIImageRef faceImage(RGBA face, int points = 24) {
    const int n = points * 2;
    std::vector<std::vector<RGBA>> rows(n, std::vector<RGBA>(n, kClear));
    const double c = (n - 1) / 2.0, r = n / 2.0 - 1;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double d = std::hypot(x - c, y - c);
            if (d > r) continue;
            const bool eye = std::hypot(x - c + r * 0.35, y - c + r * 0.25) < r * 0.13 ||
                             std::hypot(x - c - r * 0.35, y - c + r * 0.25) < r * 0.13;
            const bool mouth = y > c + r * 0.3 && y < c + r * 0.45 && std::abs(x - c) < r * 0.4;
            rows[y][x] = eye || mouth ? RGBA{60, 40, 20, 255} : face;
        }
    return UIImage::imageWithCGImage(imageOf(rows), 2);
}

inline constexpr RGBA kSmileYellow{255, 204, 0, 255};
inline constexpr RGBA kCryBlue{90, 170, 255, 255};

inline std::shared_ptr<ChatLikeParser> makeParser() {
    auto p = std::make_shared<ChatLikeParser>();
    p->emoji = {{"[微笑]", faceImage(kSmileYellow)}, {"[大哭]", faceImage(kCryBlue)}};
    return p;
}

// "{location,length}"
inline std::string rangeText(NSRange r) {
    return "{" + std::to_string(r.location) + "," + std::to_string(r.length) + "}";
}

// The characters, with every U+FFFC shown as "□".
inline std::string shown(const NSAttributedString& text) {
    std::string s = text.string(), out;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 3, "\xEF\xBF\xBC") == 0) {
            out += "□";
            i += 3;
        } else {
            out += s[i++];
        }
    }
    return out;
}

template <class T>
Ref<T> makeView(CGRect frame) {
    auto v = alloc<T>();
    v->initWithFrame(frame);
    return v;
}

class RichTextTest : public RenderTest {
  protected:
    static Ref<UIWindow> makeKeyWindow() {
        auto w = alloc<UIWindow>();
        w->init();
        w->makeKeyAndVisible();
        return w;
    }
    static void advance(double seconds) { platform::testing::advance(seconds); }

    Ref<UIWindow> window = makeKeyWindow();
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
};

}  // namespace richtexttest
