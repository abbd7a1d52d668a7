// The system picker: what a tap on the album grid, a chosen file, the
// camera's frame or a recorded video hand to the delegate; the edited image
// as a centred square; cancelling; and what the picker refuses.
#include <filesystem>

#include "AVFoundation/CaptureCamera.h"
#include "Automation/PickerAutomation.h"
#include "Foundation/NSPathUtilities.h"
#include "PickerTestSupport.h"
#include "Render/Snapshot.h"
#include "Automation/ControlCommands.h"
#include "UIKit/ImagePicker/AlbumGridView.h"
#include "UIKit/ImagePicker/AlbumPickerBar.h"
#include "UIKit/ImagePicker/UIImagePickerController.h"

namespace pickertest {
namespace {

namespace fs = std::filesystem;
using platform::testing::Camera;

// Keeps the last info and dismisses the picker, as screens do.
class RecordingPickerDelegate : public NSObject, public UIImagePickerControllerDelegate {
    PF_CLASS(RecordingPickerDelegate, NSObject)
  public:
    // The info is copied into `info` before the dismissal, so a test can still read it after the
    // picker has gone. Both callbacks dismiss through the picker they are handed, which is what
    // lets tests expect no presented controller afterwards.
    void didFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                       const UIImagePickerMediaInfo& given) override {
        info = given;
        // Counting the calls lets a test tell one delivery from none or from a repeat, which
        // `info` alone could not show.
        ++finished;
        picker.dismissViewControllerAnimated(true);
    }
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override {
        ++cancelled;
        picker.dismissViewControllerAnimated(true);
    }
    // This holds the latest pick and is not cleared between picks. When one test picks several
    // times, an earlier result stays readable until the next delivery replaces it.
    std::optional<UIImagePickerMediaInfo> info;
    int finished = 0;
    int cancelled = 0;
};

// A single delegate serves every picker that makePicker() builds, so `finished` and `cancelled`
// are running totals within a test. GoogleTest constructs a new fixture for each test, so the
// totals start at zero there.
class ImagePickerTest : public PickerTest {
  public:
    // The picker comes back configured but not presented. Tests that call choose() or
    // recordVideo() directly use it that way; those that need the grid, the bar or automation pass
    // it to present() first.
    Ref<UIImagePickerController> makePicker(bool editing = false) {
        auto p = alloc<UIImagePickerController>();
        p->init();
        p->setAllowsEditing(editing);
        p->setDelegate(delegate);
        return p;
    }
    // The presentation is animated, so settle() runs before the test goes on to tap or query the
    // picker.
    void present(const Ref<UIViewController>& vc) {
        presenter->presentViewController(vc, true);
        settle();
    }
    Ref<RecordingPickerDelegate> delegate = alloc<RecordingPickerDelegate>();
};

// In the 90x30 picture green fills columns 30 to 59, and a centred 30-pixel square starts at (90 -
// 30) / 2 = 30, so both corners are green. The 45x45 picture is banded by columns and kept whole,
// so it runs from red at the left to blue at the right. At 300x1 the square is one pixel near
// column 149, and 149 * 3 / 300 gives band 1, green.
TEST_F(ImagePickerTest, TheEditedImageIsTheLargestCentredSquare) {
    // The pictures are three colour bands along their long side; `first`
    // and `last` are the crop's top-left and bottom-right pixels.
    struct Row {
        const char* name;
        int width, height;
        // The expected side of the square, equal to the shorter of width and height.
        size_t side;
        uint32_t first, last;
    };
    const Row rows[] = {
        {"wide: the middle band only", 90, 30, 30, kGreen, kGreen},
        {"tall: the middle band only", 30, 90, 30, kGreen, kGreen},
        {"square: all of it", 45, 45, 45, kRed, kBlue},
        {"one pixel high", 300, 1, 1, kGreen, kGreen},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The file name is built from the size, as in "90x30.png", and the check after the loop
        // opens that first file again by this name.
        const std::string path = photos_test::putInAlbum(
            std::to_string(row.width) + "x" + std::to_string(row.height) + ".png",
            bands(row.width, row.height), 1);
        auto picker = makePicker(true);
        // Nothing settles between this call and the reads of `info`, so the delegate has to be
        // called before choose() returns.
        ASSERT_TRUE(picker->choose(path));
        ASSERT_TRUE(delegate->info);
        const auto& info = *delegate->info;
        EXPECT_EQ(info.mediaType, kUTTypeImage);
        ASSERT_TRUE(info.originalImage);
        EXPECT_EQ(info.originalImage->size(), CGSizeMake(row.width, row.height));
        auto edited = info.imageForKey(UIImagePickerControllerEditedImage);
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->size(), CGSizeMake(row.side, row.side));
        // pixelAt() forces the alpha byte to 0xff, so these two checks compare colour only.
        EXPECT_EQ(pixelAt(edited, 0, 0), row.first);
        EXPECT_EQ(pixelAt(edited, row.side - 1, row.side - 1), row.last);
        EXPECT_FALSE(info.hasKey(UIImagePickerControllerMediaURL));
    }
    // Without editing there is no edited image.
    auto plain = makePicker(false);
    // `info` still holds the last edited pick at this point. The new delivery replaces it whole,
    // so an edited image found below could only come from this picker.
    ASSERT_TRUE(plain->choose(platform::photos::albumFolder() + "/90x30.png"));
    EXPECT_TRUE(delegate->info->originalImage);
    EXPECT_FALSE(delegate->info->hasKey(UIImagePickerControllerEditedImage));
}

TEST_F(ImagePickerTest, ATapOnTheGridPicksThatItemAndThePickerLeaves) {
    seed();
    auto picker = makePicker(true);
    present(picker);
    auto grid = picker->gridView();
    ASSERT_TRUE(grid);
    // Images only by default: the video is not shown.
    ASSERT_EQ(grid->assets().size(), 3u);
    // The clip is the newest item of the seeded album, but it is filtered out, so index 0 is
    // wide.png, 1 is tall.png and 2 is photo.jpg.
    EXPECT_EQ(grid->assets()[0]->localIdentifier(), "wide.png");

    // Only the writing of the snapshot is asserted; the picture is not compared with a reference.
    ASSERT_TRUE(
        platform::render::snapshotPNG(window, rendertest::outputPath("image_picker_grid.png")));

    // Tile 1 is tall.png, 30x60, which is why the original below is 30x60 and its edited square
    // 30x30.
    finger.tap(centerOf(grid->tileAtIndex(1)));
    settle();
    ASSERT_EQ(delegate->finished, 1);
    EXPECT_EQ(delegate->info->originalImage->size(), CGSizeMake(30, 60));
    EXPECT_EQ(delegate->info->editedImage->size(), CGSizeMake(30, 30));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(ImagePickerTest, CancellingReachesTheDelegateOrDismissesWithoutOne) {
    seed();
    // This has to run before the first present(), while there is no picker to cancel.
    EXPECT_FALSE(automation::cancelPicker()) << "no picker on show";
    auto picker = makePicker();
    present(picker);
    EXPECT_TRUE(automation::cancelPicker());
    settle();
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    // The bar's "取消" button.
    auto again = makePicker();
    present(again);
    EXPECT_EQ(again->bar()->rightButton()->currentTitle(), "取消");
    finger.tap(centerOf(again->bar()->rightButton()));
    settle();
    // The total is 2 because the same delegate already counted the automation cancel above.
    EXPECT_EQ(delegate->cancelled, 2);
    EXPECT_EQ(delegate->finished, 0);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    // A delegate that answers nothing: the picker dismisses itself.
    auto bare = alloc<UIImagePickerController>();
    bare->init();
    present(bare);
    // Without this check the final nullptr expectation would also pass if the picker had never
    // been presented.
    ASSERT_EQ(presenter->presentedViewController(), bare);
    bare->cancel();
    settle();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(ImagePickerTest, AutomationPicksByIndexFromThePickerOnShow) {
    seed();
    auto picker = makePicker();
    // Both media types are set before presenting, so the grid holds all four seeded items and the
    // clip takes index 0.
    picker->setMediaTypes({kUTTypeImage, kUTTypeMovie});
    present(picker);
    // The seeded album has four items, so 9 is out of range. The refusal must leave the picker up,
    // since the next call picks from the same one.
    EXPECT_FALSE(automation::pickFromAlbum(9));
    EXPECT_EQ(delegate->finished, 0);
    ASSERT_TRUE(automation::pickFromAlbum(0));
    settle();
    ASSERT_EQ(delegate->finished, 1);
    // Newest first: the video.
    EXPECT_EQ(delegate->info->mediaType, kUTTypeMovie);
    ASSERT_TRUE(delegate->info->mediaURL);
    // The delivered path must differ from the album file while the size matches, which tells a
    // real copy from a reference to the original.
    const std::string copy = delegate->info->mediaURL->path();
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_NE(copy, platform::photos::albumFolder() + "/clip.mp4") << "the caller owns a copy";
    EXPECT_EQ(fs::file_size(copy), fs::file_size(platform::photos::albumFolder() + "/clip.mp4"));
    EXPECT_FALSE(automation::pickFromAlbum(0)) << "the picker has gone";
}

// The rows share one picker and run in order. The refused commands must leave it open for index 2
// to succeed, and the last row relies on that pick having dismissed it. The expected counts are
// therefore totals after each row, not changes.
TEST_F(ImagePickerTest, TheControlSocketPicksAndCancels) {
    seed();
    struct Row {
        const char* command;
        bool ok;
        int finished, cancelled;
    };
    auto picker = makePicker();
    present(picker);
    const Row rows[] = {
        {R"({"cmd":"pickFromAlbum"})", false, 0, 0},
        {R"({"cmd":"pickFromAlbum","index":-1})", false, 0, 0},
        {R"({"cmd":"pickFromAlbum","index":7})", false, 0, 0},
        {R"({"cmd":"pickFromAlbum","index":2})", true, 1, 0},
        {R"({"cmd":"cancelPicker"})", false, 1, 0},  // the picker has gone
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const auto reply = JsonValue::parse(automation::runControlCommand(row.command));
        EXPECT_EQ(reply["ok"], row.ok) << reply.dump();
        // The dismissal started by a successful pick has to finish before the next row asks for a
        // picker on show.
        settle();
        EXPECT_EQ(delegate->finished, row.finished);
        EXPECT_EQ(delegate->cancelled, row.cancelled);
    }
    // With images only, index 2 is photo.jpg, the 64x48 picture.
    EXPECT_EQ(delegate->info->originalImage->size(), CGSizeMake(64, 48));
    present(makePicker());
    EXPECT_EQ(JsonValue::parse(automation::runControlCommand(R"({"cmd":"cancelPicker"})"))["ok"],
              true);
    settle();
    EXPECT_EQ(delegate->cancelled, 1);
}

// Each row gets a new picker, so media types or a duration limit set by one row do not reach the
// next. The seeded clip lasts 2 seconds, which puts it over the limit of 1. A refusal must both
// return false and leave the delegate uncalled.
TEST_F(ImagePickerTest, ItemsThatDoNotFitThePickerAreRefused) {
    seed();
    const std::string album = platform::photos::albumFolder();
    struct Row {
        const char* name;
        std::function<bool(UIImagePickerController&)> act;
    };
    const Row rows[] = {
        {"a video when only images are picked",
         [&](UIImagePickerController& p) { return p.choose(album + "/clip.mp4"); }},
        {"an image when only videos are picked",
         [&](UIImagePickerController& p) {
             p.setMediaTypes({kUTTypeMovie});
             return p.choose(album + "/wide.png");
         }},
        {"a video longer than allowed",
         [&](UIImagePickerController& p) {
             p.setMediaTypes({kUTTypeMovie});
             p.setVideoMaximumDuration(1);
             return p.choose(album + "/clip.mp4");
         }},
        {"a file that is no picture",
         [&](UIImagePickerController& p) {
             return p.choose(photos_test::putInAlbum("bad.png", NSData::fromString("x"), 1));
         }},
        {"an index past the album", [&](UIImagePickerController& p) { return p.choose(99); }},
        {"a photo from the album picker's camera",
         [&](UIImagePickerController& p) { return p.takePhoto(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto picker = makePicker();
        EXPECT_FALSE(row.act(*picker));
        EXPECT_EQ(delegate->finished, 0);
    }
}

TEST_F(ImagePickerTest, TheCameraGivesItsFrameAndRecordedVideos) {
    EXPECT_FALSE(
        UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(
        UIImagePickerControllerSourceType::PhotoLibrary));
    // The camera source is unavailable until this code is shown, so the order of the checks around
    // it matters.
    ASSERT_TRUE(Camera::showCode("相机"));
    ASSERT_TRUE(
        UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));

    auto camera = makePicker(true);
    camera->setSourceType(UIImagePickerControllerSourceType::Camera);
    present(camera);
    EXPECT_FALSE(camera->choose(0)) << "the camera has no album";
    ASSERT_TRUE(camera->takePhoto());
    settle();
    ASSERT_EQ(delegate->finished, 1);
    EXPECT_EQ(delegate->info->originalImage->size(), CGSizeMake(640, 480));
    // The 640x480 frame is cropped to its shorter side, 480.
    EXPECT_EQ(delegate->info->editedImage->size(), CGSizeMake(480, 480));

    auto recorder = makePicker();
    recorder->setSourceType(UIImagePickerControllerSourceType::Camera);
    recorder->setMediaTypes({kUTTypeMovie});
    recorder->setCameraCaptureMode(UIImagePickerControllerCameraCaptureMode::Video);
    // The mode is what is tested here: the same call succeeded above on a camera picker that was
    // not set to video.
    EXPECT_FALSE(recorder->takePhoto()) << "in video mode";
    ASSERT_TRUE(recorder->recordVideo(
        platform::testing::testVideoPath(platform::testing::TestVideoKind::Plain)));
    ASSERT_EQ(delegate->finished, 2);
    EXPECT_EQ(delegate->info->mediaType, kUTTypeMovie);
    // fs::equivalent() asks whether both paths lead to the same directory, so a trailing slash or
    // a symbolic link in either spelling does not matter.
    EXPECT_TRUE(fs::equivalent(fs::path(delegate->info->mediaURL->path()).parent_path(),
                               NSTemporaryDirectory()));

    // The control socket's shutter: only a camera picker on show takes it.
    const auto noCamera = JsonValue::parse(automation::runControlCommand(R"({"cmd":"takePhoto"})"));
    EXPECT_EQ(noCamera["ok"], false) << noCamera.dump();
    present(makePicker());
    EXPECT_EQ(JsonValue::parse(automation::runControlCommand(R"({"cmd":"takePhoto"})"))["ok"],
              false)
        << "the album picker has no shutter";
    // The album picker has to leave before the same presenter can show the camera picker below.
    automation::cancelPicker();
    settle();
    auto shutter = makePicker();
    shutter->setSourceType(UIImagePickerControllerSourceType::Camera);
    present(shutter);
    EXPECT_EQ(JsonValue::parse(automation::runControlCommand(R"({"cmd":"takePhoto"})"))["ok"],
              true);
    settle();
    ASSERT_EQ(delegate->finished, 3);
    EXPECT_EQ(delegate->info->originalImage->size(), CGSizeMake(640, 480));
}

}  // namespace
}  // namespace pickertest
