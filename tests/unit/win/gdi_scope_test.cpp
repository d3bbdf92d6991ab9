// The scopes of a device context under Wine: what they select is put back when they end.
#include <gtest/gtest.h>

#include <windows.h>

#include "win/gdi_scope.h"
#include "win/unique_handle.h"

TEST(GdiScopes, ASelectedObjectIsPutBackSoThatItCanBeDeleted) {
    const UniqueDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_BITMAP);
    UniqueBitmap bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
    ASSERT_TRUE(bitmap);
    {
        const SelectScope selected(dc.get(), bitmap.get());
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), before);
    EXPECT_TRUE(DeleteObject(bitmap.release())) << "no longer selected, so it can go";
}
