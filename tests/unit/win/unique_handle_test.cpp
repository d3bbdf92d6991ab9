// The handle wrappers under Wine: what each kind holds when empty, that it closes what it owns exactly once,
// hands it over on a move or a release, and leaves the error code of a failed call alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

#include "win/unique_handle.h"

namespace {

bool IsOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

HANDLE NewEvent() {
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

} // namespace

TEST(UniqueHandle, ClosesOnceAndHandsOver) {
    const HANDLE raw = NewEvent();
    ASSERT_TRUE(raw);
    {
        UniqueHandle first(raw);
        UniqueHandle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), raw);
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw)) << "closed when its owner went";

    const HANDLE kept = NewEvent();
    UniqueHandle owner(kept);
    EXPECT_EQ(owner.release(), kept);
    owner.reset();
    EXPECT_TRUE(IsOpen(kept)) << "a released handle is the caller's";
    UniqueHandle(kept).reset();
    EXPECT_FALSE(IsOpen(kept));
}

TEST(UniqueHandle, EmptyIsWhatTheKindFailsWith) {
    EXPECT_FALSE(UniqueHandle());
    EXPECT_EQ(UniqueHandle().get(), nullptr);
    // Files fail with INVALID_HANDLE_VALUE, and hold nothing when null either.
    EXPECT_EQ(UniqueFile().get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(UniqueFile(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(UniqueFile(nullptr));
    const UniqueFile missing(CreateFileW(L"C:\\telemaint-no-such-folder\\x", GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(missing);
}

TEST(UniqueHandle, ClosingKeepsTheErrorOfTheFailedCall) {
    // A handle closed behind the wrapper's back: its own close then fails and sets an error of its own.
    const HANDLE raw = NewEvent();
    ASSERT_TRUE(CloseHandle(raw));
    UniqueHandle owner(raw);
    SetLastError(ERROR_ACCESS_DENIED);
    owner.reset();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
