// Permission statuses as the capture, Photos and AssetsLibrary calls report
// them, set by the test hooks and by $PHONECLIENT_PERMISSIONS, and what
// asking does to each status.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "AVFoundation/CaptureDevice.h"
#include "Core/MainThread.h"
#include "Photos/PHPhotoLibrary.h"
#include "Photos/Permissions.h"
#include "Testing/Harness.h"

namespace {

using platform::PermissionKind;
using platform::Permissions;
using platform::PermissionStatus;
using platform::testing::waitFor;

// The status each public call reports for `kind`.
int reported(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::Camera:
            return int(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo));
        case PermissionKind::Microphone:
            return int(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeAudio));
        case PermissionKind::Photos: {
            const int ph = int(PHPhotoLibrary::authorizationStatus());
            // Photos access can be read through two public classes. Their enums are distinct
            // types, so they are compared as numbers, and they must agree.
            EXPECT_EQ(ph, int(ALAssetsLibrary::authorizationStatus()));
            return ph;
        }
    }
    // Reached only for a value outside the enum. No status is -1, so a comparison with an expected
    // status fails.
    return -1;
}

// Sets the variable for the length of a scope. The environment belongs to the whole process, so
// without the destructor the value would reach the runtimes of later tests.
class ScopedPermissionsVariable {
  public:
    explicit ScopedPermissionsVariable(const char* value) {
        ::setenv("PHONECLIENT_PERMISSIONS", value, 1);
    }
    ~ScopedPermissionsVariable() { ::unsetenv("PHONECLIENT_PERMISSIONS"); }
};

TEST(PermissionsTest, HooksSetWhatEveryCallReports) {
    platform::testing::Harness harness;
    for (auto kind : {PermissionKind::Photos, PermissionKind::Camera, PermissionKind::Microphone}) {
        EXPECT_EQ(reported(kind), 0) << "fresh runtime: not determined";
        // The numbers are 0 not determined, 1 restricted, 2 denied and 3 authorized, and the
        // public enums must use the same ones. The loop leaves each kind at 3.
        for (int s = 0; s <= 3; ++s) {
            Permissions::setStatus(kind, PermissionStatus(s));
            EXPECT_EQ(reported(kind), s) << int(kind);
        }
    }
    // Setting one kind leaves the others alone.
    Permissions::setStatus(PermissionKind::Camera, PermissionStatus::Denied);
    Permissions::setStatus(PermissionKind::Photos, PermissionStatus::Restricted);
    EXPECT_EQ(reported(PermissionKind::Camera), 2);
    EXPECT_EQ(reported(PermissionKind::Photos), 1);
    // Still 3 from the end of the loop above, since neither of the two calls just made touched the
    // microphone.
    EXPECT_EQ(reported(PermissionKind::Microphone), 3);
    EXPECT_EQ(int(AVCaptureDevice::authorizationStatusForMediaType("muxx")), 1)
        << "a media type without a device is never authorised";
}

TEST(PermissionsTest, ParsesTheVariableFormat) {
    using Map = std::map<PermissionKind, PermissionStatus>;
    const auto P = PermissionKind::Photos, C = PermissionKind::Camera,
               M = PermissionKind::Microphone;
    const auto ND = PermissionStatus::NotDetermined, R = PermissionStatus::Restricted,
               D = PermissionStatus::Denied, A = PermissionStatus::Authorized;
    // Entries apply from left to right and a later one wins: "photos=restricted,all=denied" ends
    // with Photos denied, while an "all" in front can be refined by what follows. Case and spaces
    // do not matter, and a status may be given as its number. Entries without a value, with an
    // unknown name or with an unknown status are dropped one by one, so the last text still yields
    // microphone=2. The map holds just the kinds that were set, which keeps an explicit
    // "microphone=0" apart from no entry.
    const struct {
        const char* text;
        Map expected;
    } cases[] = {
        {"", {}},
        {"photos=denied,camera=authorized", {{P, D}, {C, A}}},
        {"all=authorized", {{P, A}, {C, A}, {M, A}}},
        {"all=authorized,photos=restricted", {{P, R}, {C, A}, {M, A}}},
        {"photos=restricted,all=denied", {{P, D}, {C, D}, {M, D}}},
        {" Camera = Denied , microphone=0 ", {{C, D}, {M, ND}}},
        {"photos=3,camera=1", {{P, A}, {C, R}}},
        {"photos,camera=maybe,=denied,video=authorized,microphone=2,,", {{M, D}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Permissions::parse(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(PermissionsTest, TheVariableSetsTheStatusesOfANewRuntime) {
    // Kinds the text does not mention stay at 0, as do all three when nothing in it can be parsed.
    const struct {
        const char* value;
        int photos, camera, microphone;
    } cases[] = {
        {"all=authorized", 3, 3, 3},
        {"photos=denied,camera=authorized", 2, 3, 0},
        {"all=restricted,microphone=authorized", 1, 1, 3},
        {"nonsense", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Must be declared before the harness, because a runtime takes its statuses from the
        // variable when it starts. Destruction runs in reverse, so the harness is gone before the
        // variable is removed.
        ScopedPermissionsVariable variable(c.value);
        platform::testing::Harness harness;
        EXPECT_EQ(reported(PermissionKind::Photos), c.photos);
        EXPECT_EQ(reported(PermissionKind::Camera), c.camera);
        EXPECT_EQ(reported(PermissionKind::Microphone), c.microphone);
    }
}

TEST(PermissionsTest, AskingDecidesOnlyWhatIsNotDeterminedYet) {
    // The prepared answer counts only while the status is not determined. With Denied and an
    // answer of true, the request still reports false and the status stays 2; with Authorized and
    // an answer of false, it reports true and stays 3.
    const struct {
        const char* name;
        std::optional<PermissionStatus> before;  // nothing: not determined
        std::optional<bool> answer;              // nothing: the default answer
        bool granted;
        int after;
    } cases[] = {
        {"default answer grants", std::nullopt, std::nullopt, true, 3},
        {"user refuses", std::nullopt, false, false, 2},
        {"user allows", std::nullopt, true, true, 3},
        {"denied stays denied", PermissionStatus::Denied, true, false, 2},
        {"restricted stays restricted", PermissionStatus::Restricted, true, false, 1},
        {"authorized stays authorized", PermissionStatus::Authorized, false, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case puts the statuses back to not determined and drops the
        // answers set by the case before.
        platform::testing::Harness harness;
        // The microphone is left out on purpose: its status is checked at the end to show that
        // asking for the others does not change it.
        for (auto kind : {PermissionKind::Photos, PermissionKind::Camera}) {
            if (c.before) Permissions::setStatus(kind, *c.before);
            if (c.answer) Permissions::setRequestAnswer(kind, *c.answer);
        }
        // -1 means no answer yet. The camera answers with 0 or 1 and Photos with a status from 0
        // to 3, so anything from 0 up has arrived.
        std::atomic<int> cameraAnswer{-1}, photosAnswer{-1};
        std::atomic<bool> cameraOnMain{true}, photosOnMain{true};
        AVCaptureDevice::requestAccessForMediaType(AVMediaTypeVideo, [&](bool granted) {
            // Stored before the answer, because the wait below ends as soon as both answers are
            // in.
            cameraOnMain = platform::isMainThread();
            cameraAnswer = granted;
        });
        PHPhotoLibrary::requestAuthorization([&](PHAuthorizationStatus status) {
            photosOnMain = platform::isMainThread();
            photosAnswer = int(status);
        });
        ASSERT_TRUE(waitFor([&] { return cameraAnswer >= 0 && photosAnswer >= 0; }));
        EXPECT_EQ(cameraAnswer, int(c.granted));
        // Photos hands over the resulting status where the camera gives a yes or no: a refusal is
        // 2 here and 0 there.
        EXPECT_EQ(photosAnswer, c.after);
        EXPECT_FALSE(cameraOnMain);
        EXPECT_FALSE(photosOnMain);
        // The decision must also last: after the request, the status calls report the same
        // outcome.
        EXPECT_EQ(reported(PermissionKind::Camera), c.after);
        EXPECT_EQ(reported(PermissionKind::Photos), c.after);
        EXPECT_EQ(reported(PermissionKind::Microphone), 0) << "not asked";
    }
}

}  // namespace
