// The host given with --api-host is the one the app's configuration answers.
#include <gtest/gtest.h>

#include "Testing/Harness.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "app/Main/Launcher.h"

namespace {

TEST(ApiHostOption, StoredHostIsTheConfiguredOne) {
    platform::testing::Harness harness;
    EXPECT_EQ(AppConfig::shared()->apiHost(), AppConfig::defaultAPIHost());
    app::storeAPIHost("http://127.0.0.1:18080");
    EXPECT_EQ(AppConfig::shared()->apiHost(), "http://127.0.0.1:18080");
}

}  // namespace
