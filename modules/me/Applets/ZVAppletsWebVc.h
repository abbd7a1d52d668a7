#pragma once
// The partner applet's page: the applet address in a web view that fills
// the screen with neither navigation bar nor tab bar. After every completed
// load of an applet-origin document it writes the applet token and the
// referrer into the page's local storage (the first completed load of the
// page's life is followed by one reload, so the site starts with both).
// The site posts four messages: three shares, each a JSON object as text,
// and the token-expired report. Leaving the page minimises it into the
// floating bubble, which brings it back as it was.
//
// What the page trusts is the applet origin (ZVAppletSettings.h): only its
// main frame may post messages, get the token or raise panels; anything
// else is ignored (panels get their default answers). The web view keeps
// its script handlers strongly, so the page registers a forwarder that
// holds the page weakly and the page and its web view can go away.
#include <functional>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Foundation/NSNotificationCenter.h"
#include "WebKit/WKFrameInfo.h"
#include "WebKit/WKNavigationDelegate.h"
#include "WebKit/WKUIDelegate.h"
#include "WebKit/WKUserContentController.h"
#include "app/Base/ZVBasicVc.h"

class ProgressOverlay;
class RefreshHeader;
class UINavigationController;
class WKWebView;

class ZVAppletsWebVc : public ZVBasicVc, public WKNavigationDelegate, public WKUIDelegate {
    PF_CLASS(ZVAppletsWebVc, ZVBasicVc)
  public:
    static constexpr const char* kShareSlip = "shareWebChangLongAssistantData";
    static constexpr const char* kShareReport = "shareWebNoteData";
    static constexpr const char* kShareRecord = "shareWebRecordData";
    static constexpr const char* kTokenMiss = "appTokenLogoutMiss";
    // The largest share body taken, in bytes of its text.
    static constexpr size_t kMaxShareBytes = 64 * 1024;
    static constexpr const char* kBadShareText = "数据有误~";
    static constexpr const char* kLoadFailedFormat = "加载失败。(错误代码：%ld)";
    static constexpr const char* kAlertTitle = "HTML的弹出框";
    static constexpr const char* kReferrer = "vantrel";
    // The error code of a load that a newer one (or a reload) interrupted.
    static constexpr int64_t kCancelledCode = -999;

    using ShareBlock = std::function<void(const JsonValue& object)>;
    using TokenBlock = std::function<void(const std::string& text)>;

    ~ZVAppletsWebVc() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Made on first use, with the four handlers registered in order.
    const Ref<WKWebView>& webView();
    // Loads the applet page address, as it stands, with a plain request.
    void loadWebView();
    // Writes the two local-storage entries (only into an applet-origin
    // document) and, the first time only, reloads.
    void addlocalStorage();

    // From the forwarder: the site's messages, once their origin is checked.
    void didReceiveScriptMessage(const Ref<WKScriptMessage>& message);
    void shareWebDataWiht(const std::optional<JsonValue>& object);
    void appTokenLogoutMiss();
    void keyBoardDidHide();

    // The two scripts that hand the site `token`, in the order they run.
    static std::string tokenScript(const std::string& token);
    static std::string referrerScript();
    // The share object a message body gives: a JSON object as text of at
    // most kMaxShareBytes; none otherwise.
    static std::optional<JsonValue> shareObject(const JsonValue& body);

    // Offered to the site's integration, used by no flow of the app: the
    // text percent-encoded as UTF-8, every character but letters, digits
    // and "-._~" escaped (so "!*'();:@&=+$,/?%#[]" too); a console line for
    // a dictionary; and an advert hook that does nothing.
    static std::string encodeString(const std::string& text);
    void KBiosJsInformation(const JsonValue& information);
    void showAd() {}

    const std::string& mainUrl() const { return mainUrl_; }
    bool first() const { return first_; }
    const std::string& webToken() const { return webToken_; }
    void setWebToken(std::string token) { webToken_ = std::move(token); }
    const ShareBlock& bolock() const { return bolock_; }
    void setBolock(ShareBlock block) { bolock_ = std::move(block); }
    const TokenBlock& tokenBolock() const { return tokenBolock_; }
    void setTokenBolock(TokenBlock block) { tokenBolock_ = std::move(block); }
    const Ref<RefreshHeader>& refreshHeader() const { return refresh_; }

    // WKNavigationDelegate.
    void didStartProvisionalNavigation(WKWebView& webView,
                                       const Ref<WKNavigation>& navigation) override;
    void didCommitNavigation(WKWebView& webView, const Ref<WKNavigation>& navigation) override;
    void didFinishNavigation(WKWebView& webView, const Ref<WKNavigation>& navigation) override;
    void didFailProvisionalNavigation(WKWebView& webView, const Ref<WKNavigation>& navigation,
                                      const NSError& error) override;

    // WKUIDelegate.
    Ref<WKWebView> createWebViewWithConfiguration(WKWebView& webView,
                                                  const Ref<WKWebViewConfiguration>& configuration,
                                                  const WKNavigationAction& action,
                                                  const WKWindowFeatures& features) override;
    void runJavaScriptAlertPanelWithMessage(WKWebView& webView, const std::string& message,
                                            const WKFrameInfo& frame,
                                            std::function<void()> completionHandler) override;
    void runJavaScriptConfirmPanelWithMessage(WKWebView& webView, const std::string& message,
                                              const WKFrameInfo& frame,
                                              std::function<void(bool)> completionHandler) override;
    void runJavaScriptTextInputPanelWithPrompt(
        WKWebView& webView, const std::string& prompt, const std::string& defaultText,
        const WKFrameInfo& frame,
        std::function<void(std::optional<std::string>)> completionHandler) override;

  private:
    // Whether `frame` is the applet origin's main frame.
    static bool trusted(const WKFrameInfo& frame);
    bool showsAppletDocument() const;
    bool presentPanel(const Ref<UIViewController>& alert);
    void popPage();
    void showLoading();
    void hideLoading();

    std::string mainUrl_;
    Ref<WKWebView> webView_;
    bool first_ = false;
    std::string webToken_;
    ShareBlock bolock_;
    TokenBlock tokenBolock_;
    Ref<RefreshHeader> refresh_;
    // The spinner of the load under way; only it is hidden when a load ends,
    // never a message that has taken its place.
    Weak<ProgressOverlay> loading_;
    Weak<UINavigationController> shownIn_;
    NotificationToken keyboardObserver_;
};
