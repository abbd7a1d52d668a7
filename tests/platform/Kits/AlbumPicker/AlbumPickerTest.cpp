// The photo and video picker kit: photos in choosing order up to the
// maximum, the settings that change what can be chosen, a video with its
// cover and its 640×480 export, and cancelling.
#include <filesystem>

#include "AVFoundation/AVAssetExportSession.h"
#include "Automation/PickerAutomation.h"
#include "Kits/AlbumPicker/AlbumMediaManager.h"
#include "Kits/AlbumPicker/AlbumPicker.h"
#include "Media/MediaBackend.h"
#include "Render/Snapshot.h"
#include "UIKit/ImagePicker/AlbumPickerBar.h"
#include "UIKit/ImagePicker/AlbumGridView.h"
#include "platform/UIKit/ImagePicker/PickerTestSupport.h"

namespace pickertest {
namespace {

namespace fs = std::filesystem;

// Drives the album picker over a seeded album and checks what reaches its delegate. The fixture
// seeds the album and presents a picker, and tests then choose by toggle, by taps or through the
// automation helper. The results land in the recording delegate, where photos and assets hold the
// latest delivery while events grows with each callback. That lets a test check both the content
// of a result and that it was told just once. Indexes passed to the picker are positions in the
// grid, so they depend on the sort order and on which media are shown.
class RecordingAlbumDelegate : public NSObject, public AlbumPickerDelegate {
    PF_CLASS(RecordingAlbumDelegate, NSObject)
  public:
    void didFinishPickingPhotos(AlbumPicker&, const std::vector<UIImageRef>& p,
                                const std::vector<Ref<PHAsset>>& a, bool original) override {
        photos = p;
        assets = a;
        isOriginal = original;
        events.push_back("photos");
    }
    void didFinishPickingVideo(AlbumPicker&, const UIImageRef& cover,
                               const Ref<PHAsset>& asset) override {
        // The cover goes into the same list as photos, so tests read a video's result at index 0
        // as well.
        photos = {cover};
        assets = {asset};
        events.push_back("video");
    }
    void didCancel(AlbumPicker&) override { events.push_back("cancel"); }

    std::vector<UIImageRef> photos;
    std::vector<Ref<PHAsset>> assets;
    bool isOriginal = false;
    std::vector<std::string> events;
};

// Turns assets into their identifiers, in the same order, so that expectations can be written as
// file names.
std::vector<std::string> identifiers(const std::vector<Ref<PHAsset>>& assets) {
    std::vector<std::string> ids;
    for (const auto& a : assets) ids.push_back(a->localIdentifier());
    return ids;
}

// Each test gets a freshly seeded album and its own delegate, so events start out empty.
class AlbumPickerTest : public PickerTest {
  public:
    void SetUp() override {
        // The base fixture is set up before the album is seeded on top of it.
        PickerTest::SetUp();
        seed();
    }
    // Returns a picker that is already on screen, with its presentation settled.
    Ref<AlbumPicker> open(int64_t maxCount,
                          const std::function<void(AlbumPicker&)>& configure = {}) {
        auto picker = alloc<AlbumPicker>(maxCount, delegate);
        picker->init();
        // Newest first puts clip.mp4 at 0, wide.png at 1, tall.png at 2 and photo.jpg at 3. This
        // is set before configure runs, so a test can still override it.
        picker->settings().sortAscendingByModificationDate = false;
        // Runs before presenting, so the grid first appears with the test's settings. An empty
        // function is skipped.
        if (configure) configure(*picker);
        presenter->presentViewController(picker, true);
        settle();
        return picker;
    }
    Ref<RecordingAlbumDelegate> delegate = alloc<RecordingAlbumDelegate>();
};

using Ids = std::vector<std::string>;

TEST_F(AlbumPickerTest, PhotosComeBackInChoosingOrderUpToTheMaximum) {
    auto picker = open(2);
    ASSERT_EQ(identifiers(picker->gridView()->assets()),
              (Ids{"clip.mp4", "wide.png", "tall.png", "photo.jpg"}));
    EXPECT_FALSE(picker->done()) << "nothing chosen";
    // Takes photo.jpg, then wide.png, which fills the maximum of 2.
    EXPECT_TRUE(picker->toggle(3));
    EXPECT_TRUE(picker->toggle(1));
    EXPECT_FALSE(picker->toggle(2)) << "past the maximum";
    EXPECT_FALSE(picker->toggle(0)) << "a lone video does not join chosen photos";
    // Toggling a chosen item removes it and frees its place. Wide.png moves up to first, and
    // tall.png, chosen next, becomes second.
    EXPECT_TRUE(picker->toggle(3));  // unchosen
    EXPECT_TRUE(picker->toggle(2));
    EXPECT_EQ(identifiers(picker->selectedAssets()), (Ids{"wide.png", "tall.png"}));
    ASSERT_TRUE(picker->done());
    settle();
    EXPECT_EQ(delegate->events, Ids{"photos"});
    EXPECT_EQ(identifiers(delegate->assets), (Ids{"wide.png", "tall.png"}));
    ASSERT_EQ(delegate->photos.size(), 2u);
    // Both photos arrive at their own pixel size; small pictures are not enlarged.
    EXPECT_EQ(delegate->photos[0]->size(), CGSizeMake(90, 30));
    EXPECT_EQ(delegate->photos[1]->size(), CGSizeMake(30, 60));
    EXPECT_FALSE(delegate->isOriginal);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // The delegate has been told already, so a second finish is refused.
    EXPECT_FALSE(picker->done()) << "finished once";
}

TEST_F(AlbumPickerTest, TapsOnTilesChooseAndTheDoneButtonFinishes) {
    auto picker = open(9);
    auto grid = picker->gridView();
    auto doneButton = picker->bar()->rightButton();
    EXPECT_FALSE(doneButton->isEnabled()) << "nothing chosen yet";
    // Taps tall.png before wide.png, the reverse of their grid order, so the result shows that the
    // order of choosing counts.
    finger.tap(centerOf(grid->tileAtIndex(2)));
    finger.tap(centerOf(grid->tileAtIndex(1)));
    settle();
    // The number in the title is the count of chosen items.
    EXPECT_EQ(doneButton->currentTitle(), "完成(2)");
    ASSERT_TRUE(
        platform::render::snapshotPNG(window, rendertest::outputPath("album_picker_grid.png")));
    finger.tap(centerOf(doneButton));
    settle();
    EXPECT_EQ(delegate->events, Ids{"photos"});
    EXPECT_EQ(identifiers(delegate->assets), (Ids{"tall.png", "wide.png"}));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

// Each row opens a new picker with one setting changed and compares the whole grid, so both the
// filter and the order are checked.
TEST_F(AlbumPickerTest, SettingsThatChangeWhatCanBeChosen) {
    struct Row {
        const char* name;
        std::function<void(AlbumPicker&)> configure;
        Ids shown;
    };
    const Row rows[] = {
        {"defaults of the chats (newest first)",
         {},
         {"clip.mp4", "wide.png", "tall.png", "photo.jpg"}},
        {"images only",
         [](AlbumPicker& p) { p.settings().allowPickingVideo = false; },
         {"wide.png", "tall.png", "photo.jpg"}},
        {"videos only",
         [](AlbumPicker& p) { p.settings().allowPickingImage = false; },
         {"clip.mp4"}},
        {"oldest first",
         [](AlbumPicker& p) { p.settings().sortAscendingByModificationDate = true; },
         {"photo.jpg", "tall.png", "wide.png", "clip.mp4"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto picker = open(9, row.configure);
        EXPECT_EQ(identifiers(picker->gridView()->assets()), row.shown);
        // Dismisses this picker so that the next row can present its own from the same presenter.
        picker->cancelPicking();
        settle();
    }
}

TEST_F(AlbumPickerTest, SeveralVideosJoinThePhotosWithTheirCovers) {
    // With this setting a video counts as one more chosen item, so the mixed result arrives
    // through the photos callback and not the video one.
    auto picker = open(9, [](AlbumPicker& p) { p.settings().allowPickingMultipleVideo = true; });
    EXPECT_TRUE(picker->toggle(1));
    EXPECT_TRUE(picker->toggle(0)) << "a video is chosen like a photo";
    EXPECT_EQ(delegate->events, Ids{}) << "and does not finish at once";
    ASSERT_TRUE(picker->done());
    settle();
    EXPECT_EQ(delegate->events, Ids{"photos"});
    EXPECT_EQ(identifiers(delegate->assets), (Ids{"wide.png", "clip.mp4"}));
    ASSERT_EQ(delegate->photos.size(), 2u);
    // The clip's place in the photo list is taken by its cover, at 320×240, so photos and assets
    // stay in step.
    EXPECT_EQ(delegate->photos[1]->size(), CGSizeMake(320, 240));
}

TEST_F(AlbumPickerTest, OriginalsAndScaledPhotos) {
    fs::remove(platform::photos::albumFolder() + "/wide.png");
    // The modification time of 9000 makes this the newest item, so it sits at index 0 for each row
    // below.
    photos_test::putInAlbum("big.png", bands(1600, 400), 9000);
    struct Row {
        const char* name;
        bool allowOriginal, chooseOriginal;
        CGSize size;
        bool flag;
    };
    // Scaling fits the width to 828 and keeps the aspect: 400 × 828 / 1600 = 207. The last row
    // asks for originals while they are not allowed, and both the scaled size and the false flag
    // show that the permission wins.
    const Row rows[] = {
        {"scaled to the photo width", true, false, CGSizeMake(828, 207), false},
        {"full size when originals are chosen", true, true, CGSizeMake(1600, 400), true},
        {"originals not offered", false, true, CGSizeMake(828, 207), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto picker = open(9, [&](AlbumPicker& p) {
            p.settings().allowPickingOriginalPhoto = row.allowOriginal;
            p.setIsSelectOriginalPhoto(row.chooseOriginal);
        });
        ASSERT_TRUE(automation::pickFromAlbum(0));
        settle();
        // The delegate is shared by all rows, but each delivery replaces the lists, so this reads
        // the current row's result.
        ASSERT_EQ(identifiers(delegate->assets), Ids{"big.png"});
        EXPECT_EQ(delegate->photos[0]->size(), row.size);
        EXPECT_EQ(delegate->isOriginal, row.flag);
    }
}

TEST_F(AlbumPickerTest, AVideoComesWithItsCoverAndExportsToFit640By480) {
    // A 1280×720 clip, newest of all.
    const std::string hd = platform::photos::albumFolder() + "/hd.mp4";
    fs::copy_file(platform::testing::testVideoPath(platform::testing::TestVideoKind::HD), hd);
    // Made newest so that index 0 below is this clip and not the seeded one.
    photos_test::setModified(hd, 9000);
    auto picker = open(9);
    ASSERT_TRUE(automation::pickFromAlbum(0));
    settle();
    ASSERT_EQ(delegate->events, Ids{"video"});
    ASSERT_EQ(identifiers(delegate->assets), Ids{"hd.mp4"});
    ASSERT_TRUE(delegate->photos[0]);
    // The cover has the clip's full size, without the 828 limit that photos get.
    EXPECT_EQ(delegate->photos[0]->size(), CGSizeMake(1280, 720));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    std::optional<std::string> path;
    std::optional<std::string> failure;
    AlbumMediaManager::manager()->getVideoOutputPathWithAsset(
        delegate->assets[0], AVAssetExportPreset640x480, [&](const std::string& p) { path = p; },
        [&](const std::string& message, const std::optional<NSError>&) { failure = message; });
    // The export answers later through one of two callbacks, so the wait ends on either. A failure
    // then shows up at once instead of using up the whole timeout.
    ASSERT_TRUE(platform::testing::waitFor([&] { return path || failure; }, 120));
    // Reading failure is sound here: the message is evaluated only when path is empty, and the
    // wait has shown that one of the two is set.
    ASSERT_TRUE(path) << *failure;
    // The export must be a new file, not the album's own.
    EXPECT_NE(*path, hd);
    NSError error;
    const auto info = platform::MediaBackend::probeFile(*path, &error);
    ASSERT_TRUE(info) << error.localizedDescription;
    EXPECT_TRUE(info->hasVideo);
    // Fitting 1280×720 into 640×480 scales by the smaller of 640/1280 and 480/720, which is 0.5.
    // That gives 640×360, so the width fills the box and the height stays under it.
    EXPECT_LE(info->width, 640);
    EXPECT_LE(info->height, 480);
    EXPECT_EQ(info->width, 640) << "the aspect is kept, the width filled";
    EXPECT_NEAR(info->durationSeconds, 2, 0.2);

    // A picture has nothing to export.
    std::optional<std::string> refused;
    AlbumMediaManager::manager()->getVideoOutputPathWithAsset(
        PHAsset::fetchAssetsWithLocalIdentifiers({"wide.png"}, std::nullopt)->firstObject(),
        AVAssetExportPreset640x480, [&](const std::string& p) { path = p; },
        [&](const std::string& message, const std::optional<NSError>&) { refused = message; });
    // Waits for the refusal alone. An export that succeeded would only set path, and the wait
    // would run out and fail the test.
    ASSERT_TRUE(platform::testing::waitFor([&] { return refused.has_value(); }));
}

TEST_F(AlbumPickerTest, CancellingDismissesAndTellsTheDelegateOnce) {
    auto picker = open(9);
    finger.tap(centerOf(picker->bar()->leftButton()));
    settle();
    EXPECT_EQ(delegate->events, Ids{"cancel"});
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // After cancelling, the picker is finished: a second cancel adds no event, and nothing more
    // can be chosen.
    picker->cancelPicking();
    EXPECT_FALSE(picker->toggle(1));
    EXPECT_EQ(delegate->events, Ids{"cancel"});
}

}  // namespace
}  // namespace pickertest
