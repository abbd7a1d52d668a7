#include "app/Main/Launcher.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AudioToolbox/AudioSink.h"
#include "AudioToolbox/PcmSource.h"
#include "AudioToolbox/Sdl/SdlAudioSink.h"
#include "AVFoundation/CaptureCamera.h"
#include "Automation/Camera/CameraCommand.h"
#include "Automation/ClockPump.h"
#include "Automation/ControlServer.h"
#include "Automation/Query.h"
#include "Automation/TextSources.h"
#include "Automation/WebTrigger.h"
#include "Core/Clock.h"
#include "Core/LoadHooks.h"
#include "Core/MainThread.h"
#include "Core/Registration.h"
#include "Core/Runtime.h"
#include "Display/Display.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Foundation/URLSession/NSURLSessionDelegate.h"
#include "Kits/RemoteImage/RemoteImageDownloader.h"
#include "Kits/RichText/RichTextLabel.h"
#include "Kits/RichText/RichTextView.h"
#include "Kits/RemoteImage/RemoteImageManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBHistoryMarks.h"
#include "Photos/PhotoAlbum.h"
#include "Render/RenderHooks.h"
#include "Security/NSURLCredential.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Extension/Category/UINavigationItemSpacing.h"
#include "Vessa/Extension/Guards/GuardInstall.h"
#include "Vessa/Networking/Transport/RXClientIdentity.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"
#include "app/Main/AppLog.h"
#include "app/Main/ChatSyncCommand.h"
#include "app/Main/ScreenInstalls.h"
#include "app/Tools/ZVToolsObject.h"
#include "ui/Hooks/ZVUIHooks.h"
#include "ui/ZVShowBoxView/ZVShowBoxPrompter.h"

namespace fs = std::filesystem;

namespace app {

namespace {
constexpr const char* kHomeVariable = "PHONECLIENT_HOME";
constexpr const char* kPermissionsVariable = "PHONECLIENT_PERMISSIONS";
// A person running the app answers the permission prompts with yes; set the
// variable to choose otherwise.
constexpr const char* kDefaultPermissions = "all=authorized";
constexpr mode_t kHomeMode = 0700;
// The exit status of a refused home, as of a refused command line.
constexpr int kRefusedHome = 2;

// SIGINT and SIGTERM end the main loop from a thread of their own (a signal
// handler may not touch the loop); SIGUSR2 ends that thread.
class SignalWatcher {
  public:
    SignalWatcher() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGUSR2);
        // Blocked before any other thread starts, so every thread inherits
        // the mask and only this one takes the signals.
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        thread_ = std::thread([this] {
            for (;;) {
                int sig = 0;
                if (sigwait(&set_, &sig) != 0) continue;
                if (sig == SIGUSR2) return;
                platform::requestTermination(0);
            }
        });
    }
    ~SignalWatcher() {
        pthread_kill(thread_.native_handle(), SIGUSR2);
        thread_.join();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

  private:
    sigset_t set_, previous_;
    std::thread thread_;
};

// The sandbox holds the session's token and the store: it must be a folder
// of the user's own that nobody else can enter. Otherwise the reason.
std::optional<std::string> refuseHome(const std::string& home) {
    std::error_code ec;
    fs::create_directories(home, ec);
    struct stat st;
    if (::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "cannot use " + home + " as the home folder" + (ec ? ": " + ec.message() : "");
    if (st.st_uid != ::geteuid())
        return "the home folder " + home + " belongs to another user (uid " +
               std::to_string(st.st_uid) + "); choose a folder of your own with --home";
    if ((st.st_mode & 07777) != kHomeMode && ::chmod(home.c_str(), kHomeMode) != 0)
        return "cannot make the home folder " + home +
               " private (mode 0700): " + std::strerror(errno);
    // A file system may take the change without keeping it.
    if (::stat(home.c_str(), &st) != 0 || (st.st_mode & 07777) != kHomeMode)
        return "cannot make the home folder " + home + " private (mode 0700) on its file system";
    return std::nullopt;
}

// The client identity for image downloads, as the API transport answers
// its challenges.
NSURLSessionAuthChallengeDisposition answerImageChallenge(
    const NSURLAuthenticationChallenge& challenge, Ref<NSURLCredential>& credential) {
    if (challenge.authenticationMethod != NSURLAuthenticationMethodClientCertificate)
        return NSURLSessionAuthChallengeDisposition::PerformDefaultHandling;
    SecIdentityRef identity;
    if (rxp12StatusToIdentity(&identity) != errSecSuccess)
        return NSURLSessionAuthChallengeDisposition::PerformDefaultHandling;
    credential = NSURLCredential::credentialWithIdentity(identity, {identity->certificate()},
                                                         NSURLCredentialPersistence::Permanent);
    return NSURLSessionAuthChallengeDisposition::UseCredential;
}

// A sound file standing in for the microphone: every recording hears it
// from its beginning, then silence.
class VoiceFileSource final : public platform::audio::PcmSource {
  public:
    explicit VoiceFileSource(std::string path) : path_(std::move(path)) { start(); }
    bool loaded() const { return file_ && file_->loaded(); }
    void start() override {
        std::lock_guard lock(mutex_);
        file_ = std::make_shared<platform::audio::WavFileSource>(path_);
    }
    void read(int16_t* out, size_t frames, int sampleRate, int channels) override {
        std::shared_ptr<platform::audio::WavFileSource> file;
        {
            std::lock_guard lock(mutex_);
            file = file_;
        }
        file->read(out, frames, sampleRate, channels);
    }

  private:
    std::string path_;
    std::mutex mutex_;
    std::shared_ptr<platform::audio::WavFileSource> file_;
};

// Played sound goes to WAV files in --audio-out, else to the sound device,
// which opens with the first sound played, not at launch. Recordings hear
// --voice-input, else silence; one line says which.
void installAudio(const LaunchOptions& options) {
    if (!options.audioOut.empty()) {
        std::error_code ec;
        fs::create_directories(options.audioOut, ec);
        platform::audio::setAudioSink(
            std::make_shared<platform::audio::WavFileSink>(options.audioOut));
        std::fprintf(stderr, "phoneclient: sound played goes to WAV files in %s\n",
                     options.audioOut.c_str());
    } else {
        platform::audio::setAudioSink(
            platform::audio::makeDeferredSdlAudioSink([](const std::string& why) {
                std::fprintf(stderr, "phoneclient: no sound (%s)\n", why.c_str());
            }));
    }
    if (!options.voiceInput.empty()) {
        auto source = std::make_shared<VoiceFileSource>(options.voiceInput);
        if (source->loaded()) {
            platform::audio::setCaptureSource(source);
            std::fprintf(stderr, "phoneclient: recordings hear %s\n", options.voiceInput.c_str());
            return;
        }
        std::fprintf(stderr, "phoneclient: --voice-input %s is no sound file we can read\n",
                     options.voiceInput.c_str());
    }
    platform::audio::setCaptureSource(std::make_shared<platform::audio::SilenceSource>());
    std::fprintf(stderr, "phoneclient: no voice input: recordings will be silent\n");
}
}  // namespace

void seedPhotoAlbum() {
    const std::string home = NSHomeDirectory();
    if (home.empty()) return;
    // The album holds the user's pictures: private like the rest.
    if (!platform::photos::makeAlbumFolders()) {
        std::fprintf(stderr, "phoneclient: cannot make the photo album folder: %s\n",
                     std::strerror(errno));
        return;
    }
    const fs::path album = platform::photos::albumFolder();
    std::error_code ec;
    if (!fs::is_empty(album, ec) || ec) return;
    // Six plain pictures in different colours and shapes, landscape and
    // portrait, so a picker shows recognisably different items.
    struct Picture {
        double w, h, r, g, b;
    };
    const Picture pictures[] = {{640, 480, 0.90, 0.35, 0.30}, {480, 640, 0.25, 0.55, 0.85},
                                {640, 640, 0.35, 0.70, 0.40}, {800, 450, 0.95, 0.75, 0.25},
                                {450, 800, 0.55, 0.40, 0.75}, {640, 480, 0.30, 0.30, 0.35}};
    int n = 0;
    for (const Picture& p : pictures) {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(p.w, p.h), true, 1);
        auto c = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(c, CGColor::rgb(p.r, p.g, p.b, 1));
        CGContextFillRect(c, CGRectMake(0, 0, p.w, p.h));
        CGContextSetFillColorWithColor(c, CGColor::rgb(1, 1, 1, 0.35));
        CGContextFillRect(c, CGRectMake(p.w * 0.2, p.h * 0.3, p.w * 0.6, p.h * 0.4));
        auto image = UIImage::imageWithCGImage(UIGraphicsGetImageFromCurrentImageContext());
        UIGraphicsEndImageContext();
        auto png = image ? UIImagePNGRepresentation(image) : std::nullopt;
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.PNG", ++n);
        if (png) (void)png->writeToFile((album / name).string(), true);
    }
    // Two cards to scan from the album: a person the default seed's Dave
    // has not added yet and a group he is not in that can be found by its
    // number, each made with the app's own QR generator. Dated an hour and
    // two before the plain pictures, so the album (newest first) lists them
    // after those, the person's card first.
    const auto now = fs::file_time_type::clock::now();
    int hoursBack = 0;
    for (const char* text :
         {"vantrel://?to=/userInfo?zv_id=M000000023", "vantrel://?to=/userInfo?group_no=600001"}) {
        ++hoursBack;
        const auto code = ZVToolsObject::generateQRCodeWithString(text, 300);
        if (!code) continue;
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(480, 640), true, 1);
        auto c = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(c, CGColor::rgb(1, 1, 1, 1));
        CGContextFillRect(c, CGRectMake(0, 0, 480, 640));
        // At its own pixel size, so every module stays a sharp square.
        const CGSize side = code->size();
        code->drawInRect(
            CGRectMake((480 - side.width) / 2, (640 - side.height) / 2, side.width, side.height));
        auto image = UIImage::imageWithCGImage(UIGraphicsGetImageFromCurrentImageContext());
        UIGraphicsEndImageContext();
        auto png = image ? UIImagePNGRepresentation(image) : std::nullopt;
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.PNG", ++n);
        if (png && png->writeToFile((album / name).string(), true))
            fs::last_write_time(album / name, now - std::chrono::hours(hoursBack), ec);
    }
}

void storeAPIHost(const std::string& host) {
    JTCache::sharedCache()->setObject(kits::KVObject(JsonValue(host)), JTCacheKeys::kConfigAppHost);
}

namespace {
// A page that answers no script within this long is stuck; generous, as a
// busy machine's web process can be slow.
constexpr double kPageAnswerSeconds = 20;

// Finds the element that carries `name` (a data-trigger attribute, else
// the id, else the name), brings it into view and answers its middle in the
// view's points; {"hidden": true} when it takes no room, null when there is
// none.
constexpr const char* kFindElementScript = R"((function (name) {
  var found = null, marked = document.querySelectorAll("[data-trigger]");
  for (var i = 0; i < marked.length && !found; i++)
    if (marked[i].getAttribute("data-trigger") === name) found = marked[i];
  found = found || document.getElementById(name) || document.getElementsByName(name)[0];
  if (!found) return null;
  found.scrollIntoView({block: "center", inline: "center"});
  var r = found.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return {hidden: true};
  return {x: r.left + r.width / 2, y: r.top + r.height / 2};
}))";

// On the real engine: a tap of the page's element named `name`, as a
// finger would give it. Empty on success, else why not.
std::string tapNamedElement(WKWebView& web, const std::string& name) {
    struct Answer {
        bool done = false;
        JsonValue value;
        std::string error;
    };
    auto answer = std::make_shared<Answer>();
    // The name travels as a JSON string literal: it cannot change the script.
    web.evaluateJavaScript(std::string(kFindElementScript) + "(" + JsonValue(name).dump() + ")",
                           [answer](const JsonValue& value, const NSError* error) {
                               answer->done = true;
                               answer->value = value;
                               if (error) answer->error = error->localizedDescription;
                           });
    if (!automation::runFor(kPageAnswerSeconds, [&] { return answer->done; }))
        return "the page did not answer";
    if (!answer->error.empty())
        return "the page could not look for \"" + name + "\": " + answer->error;
    const JsonValue& found = answer->value;
    if (!found.is_object()) return "the page has no element named \"" + name + "\"";
    if (found.value("hidden", false)) return "the page's element \"" + name + "\" is not shown";
    const auto x = found.find("x"), y = found.find("y");
    if (x == found.end() || y == found.end() || !x->is_number() || !y->is_number())
        return "the page did not answer";
    const CGPoint point = CGPointMake(x->get<double>(), y->get<double>());
    const CGRect shown = web.bounds();
    if (!CGRectContainsPoint(CGRectMake(0, 0, shown.size.width, shown.size.height), point))
        return "the page's element \"" + name + "\" lies outside the view";
    auto* engine = web.engine();
    if (!engine) return "no web view on show";
    engine->pointer(platform::webkit::PointerPhase::Down, point);
    engine->pointer(platform::webkit::PointerPhase::Up, point);
    return {};
}
}  // namespace

void installWebTrigger() {
    automation::setWebTriggerHook([](const std::string& trigger) -> std::string {
        automation::Query q;
        q.className = "WKWebView";
        auto web = cast<WKWebView>(automation::find(q));
        if (!web) return "no web view on show";
        auto* engine = platform::webkit::FakeWebEngine::of(*web);
        if (!engine) return tapNamedElement(*web, trigger);
        if (!engine->trigger(trigger)) return "the page has no trigger \"" + trigger + "\"";
        return {};
    });
}

int runApp(const LaunchOptions& options, const DelegateFactory& makeDelegate) {
    if (auto why = refuseHome(options.home)) {
        std::cerr << "phoneclient: " << *why << "\n";
        return kRefusedHome;
    }
    ::setenv(kHomeVariable, options.home.c_str(), 1);
    ::setenv(kPermissionsVariable, kDefaultPermissions, 0);

    SignalWatcher signals;
    platform::setMainThread();
    platform::registerAllClasses();
    platform::RuntimeScope runtime;
    platform::webkit::setDefaultEngineKind(options.fakeWebEngine
                                               ? platform::webkit::WebEngineKind::Fake
                                               : platform::webkit::WebEngineKind::Wpe);
    if (options.virtualClock) platform::setClock(std::make_shared<platform::VirtualClock>());
    if (const auto* preset = platform::screenPresetNamed(options.screen))
        platform::setCurrentScreenPreset(*preset);
    // First, so the rest of the start-up is in the log.
    AppLog appLog;

    vsa::installGuards();
    // Registered before the load hooks run, which install it.
    vsa::installBarItemSpacing();
    platform::runLoadHooks();
    platform::render::install();
    if (options.apiHost) storeAPIHost(*options.apiHost);
    auto application = UIApplication::sharedApplication();
    ZVShowBoxPrompter::install();
    ZVUIHooks::install();
    installScreens();
    RemoteImageManager::sharedManager()->imageDownloader()->setChallengeHandler(
        answerImageChallenge);
    installAudio(options);
    seedPhotoAlbum();
    // The fake camera, for a person who drives the scanner or the camera
    // picker through the control socket's "camera" command.
    if (options.camera) platform::testing::Camera::attach();
    installWebTrigger();
    automation::installCameraCommand();
    installChatSyncCommand();

    // The delegate owns the window and the screens; they go before the
    // application and the runtime do, on every way out of here.
    struct DelegateScope {
        Ref<UIApplication> application;
        ~DelegateScope() {
            application->setDelegate(nullptr);
            ZVUIHooks::uninstall();
        }
    } delegateScope{application};
    application->setDelegate(makeDelegate());
    if (!application->delegate()->didFinishLaunchingWithOptions(*application,
                                                                JsonValue::object())) {
        std::cerr << "phoneclient: the launch failed\n";
        return 1;
    }

    std::unique_ptr<automation::ControlServer> control;
    if (!options.controlPath.empty()) {
        // Rich texts (the chat's bubbles and its input) are found by what
        // they show, as labels are.
        automation::registerTextSource(RichTextLabel::classInfo(), [](const UIView& v) {
            return std::vector<std::string>{static_cast<const RichTextLabel&>(v).text()};
        });
        automation::registerTextSource(RichTextView::classInfo(), [](const UIView& v) {
            return std::vector<std::string>{static_cast<const RichTextView&>(v).text()};
        });
        std::string why;
        control = automation::ControlServer::open(options.controlPath, &why);
        if (!control) {
            std::cerr << "phoneclient: --control " << options.controlPath << ": " << why << "\n";
            return 1;
        }
    }

    std::unique_ptr<platform::Display> display;
    if (options.window) {
        display = std::make_unique<platform::Display>();
        if (!display->open(application->keyWindow())) {
            std::cerr << "phoneclient: cannot open a window: " << display->lastError()
                      << " (use --headless)\n";
            return 1;
        }
        // Closing the window ends the app like SIGTERM: through the main
        // loop, so the store and the socket close on the way out.
        display->setCloseHandler([] { platform::requestTermination(0); });
    }

    std::printf("PHONECLIENT_READY home=%s control=%s window=%d\n", options.home.c_str(),
                control ? control->path().c_str() : "", options.window ? 1 : 0);
    std::fflush(stdout);
    NSRunLoop::mainRunLoop()->run();

    control.reset();
    if (display) display->close();
    display.reset();
    // A store preparation still running would outlive the runtime it uses.
    KBHistoryMarks::waitForPreparations();
    return platform::terminationCode().value_or(0);
}

int launchMain(int argc, char** argv, const DelegateFactory& makeDelegate) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = parseLaunchOptions(args, LaunchEnvironment::current(), &error);
    if (!options) {
        std::cerr << "phoneclient: " << error << "\n" << launchUsage();
        return 2;
    }
    if (options->help) {
        std::cout << launchUsage();
        return 0;
    }
    return runApp(*options, makeDelegate);
}

}  // namespace app
