/*
 * Support code that lets a test act on live windows while its own thread is busy. A modal run
 * blocks the test thread, so WindowAnswerer polls from a TestThread, finds the window by caption
 * and process, stores its texts and then calls the answer. Answers usually go through the posting
 * helpers below, which return at once and leave the work to the window's own message loop. The
 * other helpers read child positions, tooltips, pixels and text widths from real controls. The
 * file helpers take UTF-8 paths and widen them for each system call, and TempDir gives a test a
 * folder that goes with the object.
 */
#include "test_support.h"

#include <commctrl.h>

#include <stdexcept>
#include <vector>

#include "core/utf.h"
#include "win/unique_handle.h"
#include "win/window_text.h"

namespace {

// `dir` must end with a backslash, because the search pattern and each child path are made by
// plain appending. Errors are passed over, so a file still held open stays behind, with the
// folders above it.
void DeleteTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring full = dir + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(full + L"\\");
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find, &fd));
        // The search handle keeps the directory in use; it has to be closed before
        // RemoveDirectoryW can remove the folder.
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}
} // namespace

TempDir::TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // Shared by all TempDir objects of the process, so two made within the same clock tick still
    // get different names.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        std::wstring candidate = std::wstring(base) + L"telemaint-" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount());
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = Narrow(candidate) + "\\";
            return;
        }
        // Only a name collision is worth another try, which takes the next counter value. Any
        // other error would repeat forever, so it is thrown.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create a temporary directory");
    }
}

TempDir::~TempDir() {
    DeleteTree(Widen(path_));
}

std::string ReadFileBytes(const std::string& path) {
    // The wide sharing flags let a test read a file that another handle still has open for writing
    // or deletion.
    UniqueFile f(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             0, nullptr));
    if (!f)
        return {};
    std::string out;
    char buf[65536];
    DWORD n = 0;
    // A successful read of 0 bytes marks the end of the file: 70,000 bytes arrive as 65,536, then
    // 4,464, then 0.
    while (ReadFile(f.get(), buf, sizeof buf, &n, nullptr) && n > 0)
        out.append(buf, n);
    return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file, so no tail of longer old content survives. The share
    // mode of 0 makes the open fail while another handle is in use. A short write counts as a
    // failure too.
    UniqueFile f(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD n = 0;
    if (!f || !WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) ||
        n != bytes.size())
        throw std::runtime_error("cannot write " + path);
}

bool CopyFileTo(const std::string& from, const std::string& to) {
    // FALSE means that an existing target is overwritten rather than refused.
    return CopyFileW(Widen(from).c_str(), Widen(to).c_str(), FALSE) != 0;
}

std::string BuildDirectory() {
    const char* unixDir = std::getenv("TELEMAINT_BUILD_DIR");
    if (!unixDir)
        throw std::runtime_error("TELEMAINT_BUILD_DIR is not set");
    // Wine maps the Unix root to drive Z:.
    std::string dir = std::string("Z:") + unixDir;
    // With "/src/build" in the variable, the result is "Z:\src\build\"; a slash already at the end
    // is not doubled.
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    if (dir.back() != '\\')
        dir += '\\';
    return dir;
}

// `done` runs on the calling thread, at least once even with a zero timeout. It is asked once more
// after the deadline, so a condition met during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        MSG msg;
        // Windows of this thread only progress when their posted messages are dispatched, and
        // `done` often waits for just that.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    return true;
}

TestThread::TestThread(std::function<void()> body) : body_(std::move(body)) {
    // The new thread gets `this` and may run before the constructor returns, so body_ must already
    // be set; the object can't be copied, which keeps the pointer valid.
    thread_.reset(CreateThread(nullptr, 0, Run, this, 0, nullptr));
    if (!thread_)
        throw std::runtime_error("cannot start a thread");
}

DWORD WINAPI TestThread::Run(void* self) {
    static_cast<TestThread*>(self)->body_();
    return 0;
}

void TestThread::Join() {
    if (thread_)
        WaitForSingleObject(thread_.get(), INFINITE);
    // Dropping the handle makes a second Join, such as the destructor's after an explicit one,
    // return at once.
    thread_.reset();
}

// The thread starts inside the initializer list and uses the other members at once. That works
// because thread_ is declared last in the class and so is initialized last; keep it there.
WindowAnswerer::WindowAnswerer(std::wstring caption, std::function<void(HWND)> answer)
    : caption_(std::move(caption)), answer_(std::move(answer)), thread_([this] {
          const DWORD pid = GetCurrentProcessId();
          while (!stop_) {
              struct Search {
                  const std::wstring* caption;
                  DWORD pid;
                  HWND found;
              } search{&caption_, pid, nullptr};
              EnumWindows(
                  [](HWND w, LPARAM lp) CALLBACK -> BOOL {
                      auto* s = reinterpret_cast<Search*>(lp);
                      DWORD owner = 0;
                      GetWindowThreadProcessId(w, &owner);
                      // The process check keeps out windows of other programs with the same
                      // caption, and the visibility check passes over a dialog that is created but
                      // not yet shown.
                      if (owner == s->pid && IsWindowVisible(w) && WindowText(w) == *s->caption) {
                          s->found = w;
                          return FALSE;
                      }
                      return TRUE;
                  },
                  reinterpret_cast<LPARAM>(&search));
              if (search.found) {
                  std::wstring texts;
                  EnumChildWindows(
                      search.found,
                      [](HWND child, LPARAM lp) CALLBACK -> BOOL {
                          wchar_t cls[64];
                          GetClassNameW(child, cls, 64);
                          // Window class names ignore case, hence the case-blind comparison.
                          // Button captions are collected along with the static texts, each
                          // followed by a newline.
                          if (lstrcmpiW(cls, L"Static") == 0 || lstrcmpiW(cls, L"Button") == 0) {
                              auto* t = reinterpret_cast<std::wstring*>(lp);
                              const std::wstring s = WindowText(child);
                              if (!s.empty())
                                  *t += s + L"\n";
                          }
                          return TRUE;
                      },
                      reinterpret_cast<LPARAM>(&texts));
                  seen_ = texts;
                  // Set only after seen_ is complete: the atomic store publishes the string to the
                  // thread that calls SeenText.
                  seenReady_ = true;
                  Sleep(100); // let the modal loop settle before answering
                  // Said before the answer: the test thread may read it as soon as the answer has ended its
                  // modal loop, which can be before this thread runs again.
                  answered_ = true;
                  answer_(search.found);
                  return;
              }
              Sleep(20);
          }
      }) {}

WindowAnswerer::~WindowAnswerer() {
    // The flag is read between polls, so an idle watcher ends after about one 20 ms sleep. Joining
    // here also keeps whatever the answer captured by reference alive until it has finished.
    stop_ = true;
    thread_.Join();
}

std::wstring WindowAnswerer::SeenText() const {
    return seenReady_ ? seen_ : std::wstring();
}

void PressKey(HWND window, WORD vk) {
    HWND target = window;
    GUITHREADINFO info{sizeof info};
    // GetFocus would only see the calling thread's focus; this asks the thread that owns the
    // window.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
        target = info.hwndFocus;
    // Posted, so that the key passes through the target's message loop, where dialog keys are
    // handled. The key-up value sets bits 30 and 31 (was down, now released) with a repeat count
    // of 1.
    PostMessageW(target, WM_KEYDOWN, vk, 1);
    PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
}

void ClickButton(HWND window, int id) {
    PostMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0);
}

void CloseBySystemMenu(HWND window) {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

HWND ChildAt(HWND parent, int left, int top) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        // Two points convert the whole rectangle from screen to client coordinates in one call.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        if (r.left == left && r.top == top)
            return c;
    }
    return nullptr;
}

std::wstring TipText(HWND label) {
    struct Search {
        HWND parent;
        HWND label;
        std::wstring text;
    } search{GetParent(label), label, {}};
    // A tooltip is a top-level popup and no child of the label's parent, so it is looked for among
    // the windows of the label's thread.
    EnumThreadWindows(
        GetWindowThreadProcessId(label, nullptr),
        [](HWND w, LPARAM lp) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            wchar_t cls[64];
            GetClassNameW(w, cls, 64);
            if (lstrcmpiW(cls, TOOLTIPS_CLASSW) != 0)
                return TRUE;
            std::vector<wchar_t> buffer(INFOTIPSIZE + 1, L'\0');
            TTTOOLINFOW tool{};
            // The shorter structure size is accepted by older and newer versions of the common
            // controls alike.
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.hwnd = s->parent;
            tool.uId = reinterpret_cast<UINT_PTR>(s->label);
            tool.lpszText = buffer.data();
            SendMessageW(w, TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&tool));
            // The buffer starts zeroed, so a tooltip control without this tool leaves it empty and
            // the search goes on.
            if (buffer[0]) {
                s->text = buffer.data();
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

COLORREF PixelOf(HWND window, int x, int y) {
    // RDW_UPDATENOW paints before the call returns, so the pixel read next is not a stale one.
    RedrawWindow(GetAncestor(window, GA_ROOT), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const HDC dc = GetDC(window);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return pixel;
}

int TextWidthIn(HWND window, const std::wstring& text) {
    const HDC dc = GetDC(window);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The window's font is not ours to keep selected; the old one goes back before the DC is
    // released.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}
