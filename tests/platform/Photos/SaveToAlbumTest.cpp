// Saving into the album: fresh names that never overwrite, completions on
// the queues callers rely on, what was saved reads back, and nothing is
// written without access.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AlbumFixture.h"
#include "Core/MainThread.h"
#include "Media/MediaBackend.h"
#include "Photos/PHAsset.h"
#include "Photos/PHPhotoLibrary.h"
#include "Photos/SavedPhotosAlbum.h"
#include "platform/Media/VideoFixtures.h"

namespace photos_test {
namespace {

namespace fs = std::filesystem;
using platform::PermissionKind;
using platform::Permissions;
using platform::PermissionStatus;
using platform::testing::waitFor;

// Reads the whole file as raw bytes, for comparing files exactly. A file that cannot be opened
// gives an empty string.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a save reported. done is set last by the handlers, so the plain fields are complete once it
// reads true. context is the caller's pointer, expected back unchanged.
struct SaveAnswer {
    std::atomic<bool> done{false};
    bool onMain = false;
    std::optional<NSError> error;
    void* context = nullptr;
};

// Saves and waits for the completion handler. The handler refers to answer, so answer has to live
// until it has run.
void saveImage(const UIImageRef& image, void* context, SaveAnswer& answer) {
    UIImageWriteToSavedPhotosAlbum(
        image,
        [&](UIImageRef, const std::optional<NSError>& error, void* ctx) {
            answer.onMain = platform::isMainThread();
            answer.error = error;
            answer.context = ctx;
            answer.done = true;
        },
        context);
    ASSERT_TRUE(waitFor([&] { return answer.done.load(); }));
}

// Works like saveImage but passes the address of answer as the context, which gives the test a
// distinct pointer to look for on return.
void saveVideo(const std::string& path, SaveAnswer& answer) {
    UISaveVideoAtPathToSavedPhotosAlbum(
        path,
        [&](const std::string&, const std::optional<NSError>& error, void* ctx) {
            answer.onMain = platform::isMainThread();
            answer.error = error;
            answer.context = ctx;
            answer.done = true;
        },
        &answer);
    ASSERT_TRUE(waitFor([&] { return answer.done.load(); }));
}

class SaveToAlbumTest : public AlbumTest {
  protected:
    // Runs after the harness member is constructed, so the status goes to this test's runtime.
    // With access already granted, the saves need no answer to a permission request.
    void SetUp() override {
        Permissions::setStatus(PermissionKind::Photos, PermissionStatus::Authorized);
    }
    // Saved files go into the "Saved" subfolder, which is also the first part of their
    // identifiers.
    std::string saved(const std::string& name) const { return album() + "/Saved/" + name; }
};

TEST_F(SaveToAlbumTest, ImagesGetFreshNamesAndReportOnMain) {
    // A file already there keeps its name and content.
    const std::string existing =
        putInAlbum("Saved/IMG_0001.png", solidImage("png", 4, 4, 0xff00ff00), 1000);
    const std::string before = contentsOf(existing);
    // Only its address is used, to check that the context pointer comes back.
    int context = 0;
    // IMG_0001.png is taken, so the first save must move on to 0002 and the second to 0003. The
    // different sizes show that each name holds its own picture.
    for (const auto& [width, height, name] : std::vector<std::tuple<int, int, std::string>>{
             {30, 20, "IMG_0002.png"}, {12, 18, "IMG_0003.png"}}) {
        SCOPED_TRACE(name);
        SaveAnswer answer;
        saveImage(UIImage::imageWithData(solidImage("png", width, height)), &context, answer);
        EXPECT_TRUE(answer.onMain);
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(answer.context, &context);
        // Looking the file up by identifier proves that the save left a picture the album can list
        // and measure.
        auto asset = PHAsset::fetchAssetsWithLocalIdentifiers({"Saved/" + name}, std::nullopt)
                         ->firstObject();
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->mediaType(), PHAssetMediaType::Image);
        EXPECT_EQ(asset->pixelWidth(), width);
        EXPECT_EQ(asset->pixelHeight(), height);
    }
    // Compares bytes, which would also reveal a file replaced by another valid picture.
    EXPECT_EQ(contentsOf(existing), before);
}

TEST_F(SaveToAlbumTest, VideosAreCopiedUnderFreshNamesAndProbe) {
    const std::string source =
        platform::testing::testVideoPath(platform::testing::TestVideoKind::Plain);
    ASSERT_TRUE(UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(source));
    // The same source is saved twice, so the second copy must get a new number although its
    // content is identical.
    for (const char* name : {"VID_0001.mp4", "VID_0002.mp4"}) {
        SCOPED_TRACE(name);
        SaveAnswer answer;
        saveVideo(source, answer);
        EXPECT_TRUE(answer.onMain);
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(answer.context, &answer);
        // Equal bytes mean the video was copied as it is, not encoded again.
        EXPECT_EQ(contentsOf(saved(name)), contentsOf(source));
        auto info = platform::MediaBackend::probeFile(saved(name));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, 320);
    }
    // The source stays where it was.
    EXPECT_TRUE(fs::exists(source));
    // The source lies in the fixtures' own temporary folder outside the album, so just the two
    // copies are counted.
    EXPECT_EQ(PHAsset::fetchAssetsWithMediaType(PHAssetMediaType::Video, std::nullopt)->count(),
              2u);
}

TEST_F(SaveToAlbumTest, VideosTheAlbumCannotTakeFailWithAnError) {
    const std::string home = harness_.home();
    // Two levels above the album is the home folder, where the paths below expect these files.
    // They must lie outside the album, so that anything found in "Saved" came from a save.
    putInAlbum("../../clip.avi", NSData::fromString("avi"), 1000);
    putInAlbum("../../notes.txt", NSData::fromString("text"), 1000);
    // A folder with a video's extension: the name alone must not make a path acceptable.
    fs::create_directories(home + "/folder.mp4");
    const struct {
        std::string path;
        bool compatible;
    } cases[] = {
        {home + "/clip.avi", false},
        {home + "/notes.txt", false},
        {home + "/missing.mp4", false},
        {home + "/folder.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(c.path), c.compatible);
        SaveAnswer answer;
        // Saves even though the check said no, because the save has to refuse by itself and still
        // report on main.
        saveVideo(c.path, answer);
        EXPECT_TRUE(answer.onMain);
        EXPECT_TRUE(answer.error);
    }
    // The folder may be missing or present but empty; it must not hold a partial file.
    EXPECT_FALSE(fs::exists(album() + "/Saved") && !fs::is_empty(album() + "/Saved"));
}

TEST_F(SaveToAlbumTest, NothingIsWrittenWithoutAccess) {
    const struct {
        const char* name;
        std::optional<PermissionStatus> status;
        std::optional<bool> answer;
        bool saves;
    } cases[] = {
        {"denied", PermissionStatus::Denied, std::nullopt, false},
        {"restricted", PermissionStatus::Restricted, std::nullopt, false},
        {"asked and refused", PermissionStatus::NotDetermined, false, false},
        {"asked and allowed", PermissionStatus::NotDetermined, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without an album, so that no earlier file counts as a result and the
        // case that saves gets number 0001.
        fs::remove_all(album());
        // The cases share one harness, so the status has to be set anew each time, even back to
        // NotDetermined.
        Permissions::setStatus(PermissionKind::Photos, *c.status);
        if (c.answer) Permissions::setRequestAnswer(PermissionKind::Photos, *c.answer);
        std::atomic<bool> done{false}, onMain{true};
        bool ok = false;
        std::optional<NSError> error;
        Ref<PHAssetChangeRequest> request;
        // The first block records the wanted changes and the second receives the outcome. When
        // access is undecided, this call is also what asks for it, as the last two cases show.
        PHPhotoLibrary::sharedPhotoLibrary()->performChanges(
            [&] {
                request = PHAssetChangeRequest::creationRequestForAssetFromImage(
                    UIImage::imageWithData(solidImage("png", 8, 8)));
            },
            [&](bool success, const std::optional<NSError>& e) {
                onMain = platform::isMainThread();
                ok = success;
                error = e;
                done = true;
            });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        // This completion comes off the main thread, unlike those of the two UIKit-style save
        // functions above.
        EXPECT_FALSE(onMain);
        EXPECT_EQ(ok, c.saves);
        // An error comes exactly when the save failed, never together with success.
        EXPECT_EQ(bool(error), !c.saves);
        EXPECT_EQ(fs::exists(saved("IMG_0001.png")), c.saves);
        // The request is looked at only after a successful save; for a refusal, the missing file
        // and the error are what count.
        if (c.saves) {
            ASSERT_TRUE(request);
            // The identifier has the same album-relative form that fetchAssetsWithLocalIdentifiers
            // accepts.
            EXPECT_EQ(request->createdIdentifier(), "Saved/IMG_0001.png");
        }
    }
    // Outside a change block there is nothing to record the request in.
    EXPECT_FALSE(PHAssetChangeRequest::creationRequestForAssetFromImage(
        UIImage::imageWithData(solidImage("png", 8, 8))));
}

}  // namespace
}  // namespace photos_test
