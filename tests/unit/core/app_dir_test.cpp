/*
 * Checks that DirectoryPart keeps everything up to and including the last backslash or colon,
 * whichever comes later, and returns an empty string when the path has neither.
 */
#include <gtest/gtest.h>

#include "core/app_dir.h"

TEST(DirectoryPart, CutsAfterLastBackslashOrColon) {
    struct Case {
        const char* path;
        const char* dir;
    } cases[] = {
        {"C:\\Program Files\\Maint\\Telemaintenance.exe", "C:\\Program Files\\Maint\\"},
        {"C:Telemaintenance.exe", "C:"},
        {"\\\\server\\share\\t.exe", "\\\\server\\share\\"},
        {"C:\\dir/sub/t.exe", "C:\\"}, // a forward slash is an ordinary character
        {"t.exe", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryPart(c.path), c.dir) << c.path;
}
