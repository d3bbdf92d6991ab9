// Measures how long programs take from CreateProcess until their main window is visible, and until
// that window answers a message (its message loop runs).
//
//   startup_timer RUNS EXE [EXE ...]
//
// The main window is a visible top-level window of the process whose client area is 600 by 450 pixels:
// the program's own window, not the zero-size application window that names its taskbar button and
// is shown first. Each program is started RUNS times, the programs taking turns so that a slow moment
// of the machine does not fall on one of them only; one unmeasured start of each comes first to warm
// the caches. Prints one line per start and, per program, "median <name> <shown ms> <answers ms>".
// Exit code 1 when a program could not be started or showed no such window within 30 seconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct FindContext {
    DWORD pid;
    HWND found;
};

constexpr LONG kClientWidth = 600;
constexpr LONG kClientHeight = 450;

BOOL CALLBACK FindMainWindow(HWND hwnd, LPARAM lp) {
    auto* ctx = reinterpret_cast<FindContext*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    RECT client{};
    if (pid == ctx->pid && IsWindowVisible(hwnd) && GetClientRect(hwnd, &client) &&
        client.right - client.left == kClientWidth && client.bottom - client.top == kClientHeight) {
        ctx->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

double Now() {
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / perMs;
}

struct Sample {
    bool ok = false;
    double shownMs = 0;
    double responsiveMs = 0;
};

Sample Launch(const std::wstring& exe) {
    Sample s;
    // Started from its own folder, as a user starts it, so that it finds its files beside it.
    std::wstring dir = exe.substr(0, exe.find_last_of(L"\\/") + 1);
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const double start = Now();
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
        std::fwprintf(stderr, L"cannot start %ls (error %lu)\n", exe.c_str(), GetLastError());
        return s;
    }
    FindContext ctx{pi.dwProcessId, nullptr};
    while (Now() - start < 30000) {
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&ctx));
        if (ctx.found)
            break;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            break; // ended without a window
        Sleep(1);
    }
    if (ctx.found) {
        s.shownMs = Now() - start;
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(ctx.found, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result)) {
            s.responsiveMs = Now() - start;
            s.ok = true;
        }
    }
    if (!s.ok)
        std::fwprintf(stderr, L"%ls showed no 600x450 window\n", exe.c_str());
    // Ended outright: a close request could ask the user a question, and only start-up is measured.
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::wstring BaseName(const std::wstring& path) {
    return path.substr(path.find_last_of(L"\\/") + 1);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: startup_timer RUNS EXE [EXE ...]\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    std::vector<std::wstring> exes(argv + 2, argv + argc);
    std::vector<std::vector<double>> shown(exes.size()), responsive(exes.size());

    for (const auto& exe : exes) {
        if (!Launch(exe).ok)
            return 1;
    }
    for (int run = 1; run <= runs; ++run) {
        for (size_t i = 0; i < exes.size(); ++i) {
            const Sample s = Launch(exes[i]);
            if (!s.ok)
                return 1;
            shown[i].push_back(s.shownMs);
            responsive[i].push_back(s.responsiveMs);
            std::wprintf(L"run %d %ls shown %.1f ms answers %.1f ms\n", run, BaseName(exes[i]).c_str(),
                         s.shownMs, s.responsiveMs);
            std::fflush(stdout);
        }
    }
    for (size_t i = 0; i < exes.size(); ++i)
        std::wprintf(L"median %ls %.1f %.1f\n", BaseName(exes[i]).c_str(), Median(shown[i]),
                     Median(responsive[i]));
    return 0;
}
