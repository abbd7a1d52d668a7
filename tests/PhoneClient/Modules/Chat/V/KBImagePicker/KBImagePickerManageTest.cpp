// The picking service over the sandbox album: what the album picker offers
// per select type, what an image pick and a video pick hand out (on the main
// thread), and that the hand-off file holds the very export the chat sends.
#include "PhoneClient/Modules/Chat/V/KBImagePicker/KBImagePickerManage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CommonCrypto/CommonDigest.h"
#include "Core/MainThread.h"
#include "Photos/PhotoAlbum.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "platform/Media/VideoFixtures.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/ChatBarTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// Drives the shared picking service against an album that SetUp fills with one video and three PNG
// images. A test opens the picker for a select type and then cancels, toggles images and confirms,
// or toggles the video; the service answers through its delegate, a log that keeps the latest
// hand-out and counts the calls. An answer may come after the gesture, so the tests wait for the
// call count before they read the log, and then let the picker close. Files are compared by their
// MD5 digests. The image preparation is called directly, without opening the picker.
std::string md5Of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    unsigned char digest[CC_MD5_DIGEST_LENGTH];
    CC_MD5(bytes.data(), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

class PickLog : public NSObject, public KBImagePickerManageDelegate {
    PF_CLASS(PickLog, NSObject)
  public:
    // Keeps the values of the latest call and ignores the unnamed bool.
    void selectPickerSelectedPhotos(const std::vector<UIImageRef>& p,
                                    const std::vector<Ref<PHAsset>>& a, bool, const Ref<KBData>& d,
                                    const std::string& path, int64_t k) override {
        photos = p;
        assets = a;
        data = d;
        outPath = path;
        kind = k;
        // The thread has to be noted during the call: a check made later in the test body would
        // tell about the test's own thread.
        onMain = platform::isMainThread();
        ++calls;
    }
    std::vector<UIImageRef> photos;
    std::vector<Ref<PHAsset>> assets;
    Ref<KBData> data;
    std::string outPath;
    // -1 stands for no call yet; the tests expect 2 for a video and 3 for images.
    int64_t kind = -1;
    bool onMain = false;
    int calls = 0;
};

UIImageRef plainImage(double w, double h) {
    // Scale 1 makes one point one pixel, so the image has exactly w × h pixels. Begin and End must
    // stay paired, and the image is taken out before End drops the context.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), CGColor::rgb(0.2, 0.5, 0.8, 1));
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, w, h));
    auto image = UIImage::imageWithCGImage(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();
    return image;
}

class KBImagePickerManageTest : public chatbartest::ChatBarTest {
  protected:
    void SetUp() override {
        ChatBarTest::SetUp();
        ASSERT_TRUE(platform::photos::makeAlbumFolders());
        const fs::path album = platform::photos::albumFolder();
        // copy_file without an overwrite option throws if the target exists, so the album must not
        // hold a clip.mp4 yet.
        fs::copy_file(pt::testVideoPath(pt::TestVideoKind::Plain), album / "clip.mp4");
        for (int i = 0; i < 3; ++i) {
            // The widths are 640, 650 and 660, so no two of the images are alike.
            auto png = UIImagePNGRepresentation(plainImage(640 + 10 * i, 480));
            ASSERT_TRUE(png);
            ASSERT_TRUE(
                png->writeToFile((album / ("IMG_" + std::to_string(i) + ".PNG")).string(), true));
        }
        // The service is a shared instance that outlives a test, so each fixture has to put its
        // own log in place.
        picker->setDelegate(log);
    }
    void open(int64_t type) {
        picker->showImagePickerControllerWithMaxCount(9, screen, type, {}, {});
        settle(0.6);
        // A failed ASSERT leaves this helper but not the test that called it; the caller goes on
        // with its next line.
        ASSERT_TRUE(picker->albumPicker());
    }
    // The grid's index of the first asset of a kind.
    size_t indexOf(PHAssetMediaType type) const {
        const auto assets = picker->albumPicker()->albumAssets();
        for (size_t i = 0; i < assets.size(); ++i)
            if (assets[i]->mediaType() == type) return i;
        // With no asset of that kind the result is one past the last index, and the video test
        // hands it to toggle unchecked.
        return assets.size();
    }

    Ref<KBImagePickerManage> picker = KBImagePickerManage::shared();
    Ref<PickLog> log = alloc<PickLog>();
};

TEST_F(KBImagePickerManageTest, SelectTypesChooseWhatTheAlbumOffers) {
    struct Case {
        int64_t type;
        bool images, videos, takeVideo;
    };
    // Type 2 offers videos, type 3 images and type 4 both. Taking a new video goes with type 3,
    // the one that does not list videos from the album.
    for (const Case c :
         {Case{2, false, true, false}, Case{3, true, false, true}, Case{4, true, true, false}}) {
        SCOPED_TRACE(c.type);
        open(c.type);
        const auto& s = picker->albumPicker()->settings();
        EXPECT_EQ(s.allowPickingImage, c.images);
        EXPECT_EQ(s.allowPickingVideo, c.videos);
        EXPECT_EQ(s.allowTakeVideo, c.takeVideo);
        EXPECT_EQ(s.videoMaximumDuration, 180);
        EXPECT_FALSE(s.sortAscendingByModificationDate);
        EXPECT_TRUE(s.showSelectedIndex);
        EXPECT_EQ(s.preferredLanguage, "zh-Hans");
        if (c.type == 4) {
            EXPECT_TRUE(snapshot("picker_type4.png"));
        }
        // The picker must be closed before the next round opens it with another type.
        picker->albumPicker()->cancelPicking();
        settle(0.6);
    }
    // Checked after all three rounds: cancelling tells the delegate nothing.
    EXPECT_EQ(log->calls, 0);
}

TEST_F(KBImagePickerManageTest, ImagesComeBackWithTheFirstAsJpeg) {
    open(4);
    auto album = picker->albumPicker();
    const auto assets = album->albumAssets();
    size_t chosen = 0;
    // toggle stands last in the condition, so it runs for images alone, and an image counts once
    // the album has accepted it.
    for (size_t i = 0; i < assets.size() && chosen < 2; ++i)
        if (assets[i]->mediaType() == PHAssetMediaType::Image && album->toggle(i)) ++chosen;
    ASSERT_EQ(chosen, 2u);
    ASSERT_TRUE(album->done());
    ASSERT_TRUE(pt::waitFor([&] { return log->calls == 1; }));
    settle(0.6);  // the picker has gone
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(log->onMain);
    // The kind handed out is not the select type: the picker was opened with 4, and images come
    // back as 3.
    EXPECT_EQ(log->kind, 3);
    EXPECT_EQ(log->outPath, "");
    EXPECT_EQ(log->photos.size(), 2u);
    ASSERT_TRUE(log->data && log->data->data);
    EXPECT_LE(log->data->data->length(), 100000u);
    EXPECT_EQ(log->data->data->bytes()[0], 0xFF);  // a JPEG
}

TEST_F(KBImagePickerManageTest, AVideoHandsOutTheExportWhichTheHandOffFileHolds) {
    open(4);
    // Toggling the video is enough to finish the pick; done() is not called as it is for images.
    // The longer limit of 30 below leaves time for the export.
    ASSERT_TRUE(picker->albumPicker()->toggle(indexOf(PHAssetMediaType::Video)));
    ASSERT_TRUE(pt::waitFor([&] { return log->calls == 1; }, 30));
    settle(0.6);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(log->onMain);
    EXPECT_EQ(log->kind, 2);
    ASSERT_TRUE(fs::exists(log->outPath));
    EXPECT_EQ(log->photos.size(), 1u);
    EXPECT_EQ(log->assets.size(), 1u);
    EXPECT_NEAR(log->data->time, 2.0, 0.1);
    // The digest the chat sends names the bytes it uploads.
    EXPECT_EQ(md5Of(DGVideoStrFileHandle::tempFilePath()), md5Of(log->outPath));
    ASSERT_TRUE(log->data->data);
    EXPECT_EQ(log->data->data->length(), fs::file_size(log->outPath));
    // The export differs from the source clip, so the equal digests above cannot come from handing
    // the original through.
    EXPECT_NE(md5Of(log->outPath), md5Of(pt::testVideoPath(pt::TestVideoKind::Plain)));
}

TEST_F(KBImagePickerManageTest, ImagePreparationNeverEnlarges) {
    struct Case {
        double w, h;
        double quality, outW, outH;
    };
    // The expected sizes fit into 640 × 1136 with the proportions kept. 1000 × 800 shrinks by 0.64
    // to 640 × 512, and 600 × 1200 is narrow enough but too tall, so 1136 / 1200 brings it to 568
    // × 1136. 500 × 500 fits already, keeps its size and gets quality 0.6 instead of 0.5.
    for (const Case c : {Case{1000, 800, 0.5, 640, 512}, Case{600, 1200, 0.5, 568, 1136},
                         Case{800, 1000, 0.5, 640, 800}, Case{500, 500, 0.6, 500, 500}}) {
        SCOPED_TRACE(std::to_string(int(c.w)) + "x" + std::to_string(int(c.h)));
        auto out = picker->imageProcessing(plainImage(c.w, c.h));
        ASSERT_TRUE(out);
        EXPECT_DOUBLE_EQ(picker->compressionQuality(), c.quality);
        EXPECT_NEAR(out->size().width, c.outW, 0.5);
        EXPECT_NEAR(out->size().height, c.outH, 0.5);
    }
    const std::string path = picker->imageDataWriteToFile(plainImage(100, 100));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::path(path).parent_path().filename(), "Caches");
}

}  // namespace
