// A window class under Wine: registered for the object's lifetime, a refusal named with the system's reason.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "win/win32_error.h"
#include "win/window_class.h"

// The inner block sets the lifetime under test: inside it the class must be found by name, after
// it the same lookup must fail.
TEST(WindowClass, RegistersForItsLifetimeAndNamesARefusal) {
    constexpr wchar_t name[] = L"TelemaintWindowTestClass";
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    {
        const WindowClass registered(name, &DefWindowProcW, {.cursor = IDC_ARROW});
        ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), name, &info));
        // LoadCursorW with a null instance gives the shared system cursor, so the same handle
        // comes back and can be compared directly.
        EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
        EXPECT_EQ(info.hIcon, nullptr) << "no icon asked for";
        try {
            // The first object still holds the name here, so this constructor has to throw;
            // getting past it is the failure.
            const WindowClass twice(name, &DefWindowProcW);
            ADD_FAILURE() << "a class registered twice";
        } catch (const Win32Error& e) {
            EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
            EXPECT_EQ(std::string(e.what()).rfind(
                          "Impossible d'enregistrer la classe de fenêtre TelemaintWindowTestClass. ", 0),
                      0u)
                << e.what();
        }
    }
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), name, &info)) << "unregistered with the object";
}
