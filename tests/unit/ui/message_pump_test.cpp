#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/message_pump.h"
#include "win/win32_error.h"

namespace {

// A wait the system refuses ends at once in its reason: taken for a time-out, it would be waited out in
// full, and a caller would go on as if nothing had arrived.
TEST(PumpMessagesUntil, AWaitTheSystemRefusesIsAFailureNotATimeOut) {
    // No handle of this process has such a value: handles are small multiples of four.
    const auto gone = reinterpret_cast<HANDLE>(uintptr_t{0x7FFF0000});
    const ULONGLONG start = GetTickCount64();
    try {
        PumpMessagesUntil(gone, 3000);
        ADD_FAILURE() << "no failure";
    } catch (const Win32Error& e) {
        EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(std::string(e.what()).rfind("Attente des messages de la fenêtre impossible. ", 0), 0u)
            << e.what();
    }
    EXPECT_LT(GetTickCount64() - start, 2000u);
    // A real event still works both ways.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(event);
    EXPECT_EQ(PumpMessagesUntil(event, 50), WaitResult::TimedOut);
    SetEvent(event);
    EXPECT_EQ(PumpMessagesUntil(event, 3000), WaitResult::Signalled);
    CloseHandle(event);
}

} // namespace
