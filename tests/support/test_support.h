// Helpers shared by the Windows tests (run under Wine), of every layer: they need the win layer only.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "win/unique_handle.h"

// `body` on a system thread of its own, waited for by Join or when the object goes. Not std::thread: the
// product's runtime (MinGW-w64's Windows threads model) has none, and the tests build with it too.
class TestThread {
public:
    explicit TestThread(std::function<void()> body);
    ~TestThread() { Join(); }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;
    void Join();

private:
    static DWORD WINAPI Run(void* self);
    std::function<void()> body_;
    UniqueHandle thread_;
};

// A fresh directory under the system's temporary folder, removed with its files at the end.
// Path() ends with a backslash, as an application directory does.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

std::string ReadFileBytes(const std::string& path);                     // empty when missing
void WriteFileBytes(const std::string& path, const std::string& bytes); // throws on failure
bool CopyFileTo(const std::string& from, const std::string& to);

// The test build's folder (TELEMAINT_BUILD_DIR, a Unix path) as a Windows path with a trailing backslash.
std::string BuildDirectory();

// Waits (pumping this thread's messages) until `done` holds or `timeout` passes; gives `done()`.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Watches from a second thread for a top-level window of this process with the given caption and runs
// `answer` on it once (for example posting a key), so that a modal run on the test thread can end.
class WindowAnswerer {
public:
    WindowAnswerer(std::wstring caption, std::function<void(HWND)> answer);
    ~WindowAnswerer(); // stops watching
    bool Answered() const { return answered_; }
    // The static texts the window showed when it was found (for checking a message box's text).
    std::wstring SeenText() const;

private:
    std::wstring caption_;
    std::function<void(HWND)> answer_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
    std::wstring seen_;
    mutable std::atomic<bool> seenReady_{false};
    TestThread thread_;
};

// The child window of `parent` whose top left corner is at (left, top) of its client area, or null.
HWND ChildAt(HWND parent, int left, int top);
// The text of the tooltip that a label shows while the pointer rests on it (its tool is the label, in
// the label's parent), read from the tooltip control; empty when it has none.
std::wstring TipText(HWND label);
// Width in pixels of `text` in the font that `window` draws with (WM_GETFONT).
int TextWidthIn(HWND window, const std::wstring& text);
// What `window` shows at (x, y) of its client area, once every paint its top-level window waits for is done.
COLORREF PixelOf(HWND window, int x, int y);

// Presses and releases a key in a window (WM_KEYDOWN/WM_KEYUP posted to the window with the focus in it).
void PressKey(HWND window, WORD vk);
// Clicks a child button control by its id (BM_CLICK), or sends WM_CLOSE / SC_CLOSE to the window.
void ClickButton(HWND window, int id);
void CloseBySystemMenu(HWND window);
