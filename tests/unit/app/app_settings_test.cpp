// The settings the program takes from outside: where it lives.
#include <gtest/gtest.h>

#include <string>

#include "app/app_settings.h"
#include "core/app_dir.h"
#include "app_test_support.h"
#include "win/app_paths.h"

TEST(AppSettings, BuiltInNamesTheRunningExecutableAndItsFolderWithItsBackslash) {
    // The tests run from the build folder; TELEMAINT_BUILD_DIR names it independently of Windows.
    const AppSettings settings = AppSettings::BuiltIn();
    EXPECT_EQ(settings.update.exePath, ExecutablePath());
    const std::string dir = settings.update.appDir;
    EXPECT_EQ(dir, BuildDirectory());
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_EQ(dir, DirectoryPart(ExecutablePath()));
    EXPECT_TRUE(FileExists(dir + "app_settings_test.exe"));
    EXPECT_FALSE(FileExists(dir)); // a directory is no file
}
