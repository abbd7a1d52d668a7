/*
 * Checks the device facts reported to the app and how long each one lasts. A machine name set by a
 * test goes away with its Harness. The vendor identifier is kept in a file under the harness's
 * home, so repeated reads agree while two harnesses get different ones.
 */
#include "Device/DeviceInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <fstream>

#include "Foundation/NSPathUtilities.h"
#include "Testing/Harness.h"

namespace {

using platform::DeviceInfo;

TEST(DeviceInfoTest, ReportsThePhonesFixedFacts) {
    platform::testing::Harness h;
    EXPECT_EQ(DeviceInfo::systemName(), "iOS");
    EXPECT_EQ(DeviceInfo::systemVersion(), "13.0");
    EXPECT_EQ(DeviceInfo::model(), "iPhone");
    EXPECT_EQ(DeviceInfo::machine(), "iPhone10,1");
}

TEST(DeviceInfoTest, SystemInformationCarriesTheDevicesMachine) {
    {
        // The inner scope ends this harness before the next one is built; with both alive at once,
        // the last check could not show that the override ends with its test.
        platform::testing::Harness h;
        platform::testing::setDeviceMachine("iPhone9,4");
        utsname u{};
        ASSERT_TRUE(DeviceInfo::systemInformation(&u));
        EXPECT_STREQ(u.machine, "iPhone9,4");
        EXPECT_GT(std::string(u.sysname).size(), 0u) << "the rest is the host's own record";
        EXPECT_FALSE(DeviceInfo::systemInformation(nullptr));
    }
    platform::testing::Harness next;
    EXPECT_EQ(DeviceInfo::machine(), "iPhone10,1") << "a test's machine ends with the test";
}

TEST(DeviceInfoTest, VendorIdentifierIsStableAcrossReopenAndPerInstallation) {
    platform::testing::Harness h;
    const std::string first = DeviceInfo::identifierForVendor();
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(DeviceInfo::identifierForVendor(), first);

    const std::string file = h.home() + "/Library/Preferences/identifierForVendor";
    std::ifstream in(file);
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored, first) << "kept in the sandbox, so a restarted process reads it back";

    // A damaged file is replaced by a fresh identifier, which then sticks.
    std::ofstream(file, std::ios::trunc) << "not-a-uuid";
    // This call has to look at the file again: a value remembered from the first call would still
    // be 36 characters long, but would fail the check that it differs.
    const std::string second = DeviceInfo::identifierForVendor();
    EXPECT_EQ(second.size(), 36u);
    EXPECT_NE(second, first);
    EXPECT_EQ(DeviceInfo::identifierForVendor(), second);
}

TEST(DeviceInfoTest, ANewInstallationGetsANewVendorIdentifier) {
    std::string first;
    {
        platform::testing::Harness h;
        first = DeviceInfo::identifierForVendor();
    }
    platform::testing::Harness fresh;
    EXPECT_NE(DeviceInfo::identifierForVendor(), first);
}

}  // namespace
