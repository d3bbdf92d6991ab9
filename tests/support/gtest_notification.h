// GoogleTest's Notification, for a runtime without std::mutex and std::condition_variable (MinGW-w64's
// Windows threads model with GCC 12, the product's compiler, with which the i686 tests are built): a
// Windows event. Included before GoogleTest's own headers (cmake/googletest.cmake), which then take it.
#pragma once
#include <windows.h>

namespace testing::internal {
class Notification {
public:
    Notification() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};
} // namespace testing::internal

#define GTEST_HAS_NOTIFICATION_ 1
