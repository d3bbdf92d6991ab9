// The HTTP client against real servers on 127.0.0.1 (tests/fixtures/http_fixture.py): nginx on the
// update port, and on the next port a raw server that echoes the request bytes, cuts a reply short,
// closes without a reply, stays silent, sends without end or drips.
#include "win/winsock_handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "build_settings.h"
#include "core/http_protocol.h"
#include "core/update_lines.h"
#include "core/utf.h"
#include "message_wait.h"
#include "test_support.h"
#include "update_server.h"
#include "update/http_client.h"
#include "win/unique_handle.h"

namespace {
std::string Nginx(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}
std::string Raw(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(Port() + 1) + path;
}

struct Result {
    bool ok = false;
    int status = 0;
    std::string reason;
    std::string detail;
    std::string address;
    std::string body; // what the target file holds afterwards
};

Result Fetch(HttpClient& client, const std::string& url,
             uint64_t maxBytes = build_settings::kMaxUpdateBytes) {
    TempDir dir;
    const std::string path = dir.File("target");
    Result r;
    {
        UniqueFile file(
            CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(file);
        try {
            client.Get(url, file.get(), maxBytes);
            r.ok = true;
        } catch (const HttpError& e) {
            r.status = e.Status();
            r.reason = e.Reason();
            r.detail = e.Detail();
            r.address = e.Address();
        }
    }
    r.body = ReadFileBytes(path);
    return r;
}

Result Fetch(const std::string& url, DWORD timeoutMs = 30000) {
    HttpClient client(MessageWait);
    client.SetTimeoutMs(timeoutMs);
    return Fetch(client, url);
}

// A port nothing listens on: bound once, then released.
int FreePort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    sockaddr_in a{};
    {
        const UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        int len = sizeof a;
        getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len);
    }
    WSACleanup();
    return ntohs(a.sin_port);
}

TEST(HttpClient, SendsExactlyItsRequestAndFollowsEveryKindOfLocation) {
    // nginx relocates to the raw server by an absolute address, which relocates by an absolute path, then
    // by a relative one; the last request comes back as the body.
    const Result r = Fetch(Nginx("/cross"));
    ASSERT_TRUE(r.ok) << r.status << " " << r.reason;
    EXPECT_EQ(r.body, "GET /rel/dir/echo-relative?x=1 HTTP/1.0\r\n"
                      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                      "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n"
                      "Host: 127.0.0.1:" +
                          std::to_string(Port() + 1) + "\r\n\r\n");
}

TEST(HttpClient, FollowsFiveRelocationsButNotSix) {
    const Result five = Fetch(Nginx("/chain/5"));
    EXPECT_TRUE(five.ok);
    EXPECT_EQ(five.body, "end of chain");
    const Result six = Fetch(Nginx("/chain/6"));
    EXPECT_FALSE(six.ok);
    EXPECT_EQ(six.status, 302);
    EXPECT_EQ(six.reason, "Trop de redirections");
    EXPECT_EQ(six.body, "");
}

TEST(HttpClient, WritesALargeBodyUnchanged) {
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) >> 3);
    const std::string dir = BuildDirectory() + "nginx\\www\\http_client_test\\";
    CreateDirectoryW(Widen(dir).c_str(), nullptr);
    WriteFileBytes(dir + "big.bin", content);
    HttpClient client(MessageWait);
    const Result r = Fetch(client, Nginx("/http_client_test/big.bin"), content.size());
    ASSERT_TRUE(r.ok) << r.status << " " << r.reason;
    EXPECT_TRUE(r.body == content);
    // One byte less allowed: nginx declares the length, so nothing is written at all.
    const Result over = Fetch(client, Nginx("/http_client_test/big.bin"), content.size() - 1);
    EXPECT_EQ(over.status, 502);
    EXPECT_EQ(over.reason, "Réponse trop longue");
    EXPECT_EQ(over.body, "");
}

TEST(HttpClient, ABodyPastItsCapOrTooSlowIsGivenUpWithNoMoreThanTheCapWritten) {
    constexpr uint64_t kCap = 64 * 1024;
    const struct {
        std::string url;
        int status; // 0: succeeds
        std::string reason;
        uint64_t bodySize; // exactly, or at most for a failure
    } cases[] = {
        {Raw("/endless/ini/maint/maint.ini"), 502, "Réponse trop longue", kCap},
        {Raw("/declared/1000000"), 502, "Réponse trop longue", 0},
        // A byte every 200 ms: each wait is short, but the stream is far below the minimum rate.
        {Raw("/drip/200/1/0"), 408, "Transfert trop lent", kCap},
        // Slow but real: 2000 bytes over 2 s, longer than the rate's window, each window well above it.
        {Raw("/drip/100/100/2000"), 0, "", 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpClient client(MessageWait);
        client.SetMinimumRate(100, 1000);
        const Result r = Fetch(client, c.url, kCap);
        EXPECT_EQ(r.ok, c.status == 0);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reason, c.reason);
        if (c.status == 0)
            EXPECT_EQ(r.body.size(), c.bodySize);
        else
            EXPECT_LE(r.body.size(), c.bodySize);
    }
}

TEST(HttpClient, EveryFailureIsAnHttpError) {
    const struct {
        std::string url;
        int status;
        std::string reason;
        DWORD timeoutMs = 30000;
        std::string address = ""; // the address the failure names, when it is not `url`
    } cases[] = {
        {Nginx("/nothing/here.ini"), 404, "Not Found"},
        {Nginx("/status/500"), 500, "Internal Server Error"},
        {Nginx("/status/401"), 401, "Unauthorized"},
        {Nginx("/status/302-without-location"), 302, "Moved Temporarily"},
        {Raw("/truncated"), 502, http_reason::kTruncated},
        {Raw("/noreply"), 502, http_reason::kNoReply},
        // "Transfer-Encoding : chunked": not a field this client can read, so the chunks are not taken
        {Raw("/blank-before-colon"), 502, http_reason::kBadHeader},
        {Raw("/silent"), 408, "Délai d'attente de la réponse dépassé", 1500},
        {"http://nonexistent.invalid/maint/maint.ini", 404, http_reason::kUnresolved},
        {"https://127.0.0.1:" + std::to_string(Port()) + "/maint/maint.ini", 501,
         "Protocole non pris en charge : https"},
        {"http://127.0.0.1:" + std::to_string(FreePort()) + "/maint/", 404,
         "Connexion refusée par le serveur"},
        {"127.0.0.1/maint/maint.ini", 400, "Adresse invalide"},
        // After five relocations, the sixth answer's address is the one named.
        {Nginx("/chain/6"), 302, http_reason::kTooManyRedirects, 30000, Nginx("/chain/1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const Result r = Fetch(c.url, c.timeoutMs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.address, c.address.empty() ? c.url : c.address);
    }
    // A socket's failure keeps the system's code and text in the account; the server's own words need none.
    const Result refused = Fetch("http://127.0.0.1:" + std::to_string(FreePort()) + "/maint/");
    EXPECT_EQ(refused.detail.rfind("Connexion refusée par le serveur (code 10061). ", 0), 0u)
        << refused.detail;
    EXPECT_GT(refused.detail.size(), std::string("Connexion refusée par le serveur (code 10061). ").size());
    EXPECT_EQ(Fetch(Nginx("/nothing/here.ini")).detail, "");
    // An unknown name keeps getaddrinfo's code: a host nobody knows, or a name server that did not answer.
    const std::string unresolved = std::string(http_reason::kUnresolved) + " (code ";
    const Result unknown = Fetch("http://nonexistent.invalid/maint/maint.ini");
    EXPECT_EQ(unknown.detail.rfind(unresolved, 0), 0u) << unknown.detail;
    EXPECT_GT(unknown.detail.size(), unresolved.size() + 8) << "the system's text follows the code";
    // The part of a cut reply that came stays in the file; an error page is not written.
    EXPECT_EQ(Fetch(Raw("/truncated")).body, "0123456789");
    EXPECT_EQ(Fetch(Nginx("/status/500")).body, "");
    EXPECT_EQ(Fetch(Raw("/blank-before-colon")).body, "");
}

// The transfer's wait goes on dispatching this thread's messages: a timer keeps ticking, and its handler,
// running inside the transfer, is refused a second transfer.
struct Reentry {
    HttpClient* client = nullptr;
    int ticks = 0;
    int nestedStatus = 0;
    bool quit = false;
} g_reentry;

void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    ++g_reentry.ticks;
    if (g_reentry.ticks == 2) {
        const Result nested = Fetch(*g_reentry.client, Nginx("/chain/0"));
        g_reentry.nestedStatus = nested.status;
    }
    if (g_reentry.quit && g_reentry.ticks == 4)
        PostQuitMessage(7);
}

TEST(HttpClient, WindowEventsRunDuringATransferWhichRefusesASecondOne) {
    HttpClient client(MessageWait);
    client.SetTimeoutMs(1500);
    g_reentry = {&client};
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, OnTick);
    const Result r = Fetch(client, Raw("/silent"));
    KillTimer(nullptr, timer);
    EXPECT_EQ(r.status, 408);
    EXPECT_GE(g_reentry.ticks, 10);
    EXPECT_EQ(g_reentry.nestedStatus, 409);
    EXPECT_FALSE(client.Busy());
    EXPECT_TRUE(Fetch(client, Nginx("/chain/0")).ok); // usable again afterwards
}

TEST(HttpClient, QuitDuringATransferAbortsItAndReachesTheOuterLoop) {
    HttpClient client(MessageWait);
    g_reentry = {&client};
    g_reentry.quit = true;
    g_reentry.ticks = 2; // no nested transfer this time
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, OnTick);
    TempDir dir;
    UniqueFile file(
        CreateFileW(Widen(dir.File("t")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_THROW(client.Get(Raw("/silent"), file.get(), 1024), TransferAborted);
    KillTimer(nullptr, timer);
    EXPECT_FALSE(client.Busy());
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}
// --- name resolution, on a name server that takes its time

// A window of the test's own with a real timer: its ticks count, the third one lets a waiting resolver go
// on, and one of them may post WM_QUIT.
struct TickingWindow {
    static inline std::atomic<int> ticks{0};
    static inline HANDLE thirdTick = nullptr;
    static inline int quitAt = 0;

    HWND hwnd = nullptr;
    explicit TickingWindow(int quitAtTick) {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"HttpClientTestTicker";
            return RegisterClassW(&wc);
        }();
        EXPECT_NE(atom, 0);
        ticks = 0;
        quitAt = quitAtTick;
        thirdTick = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        hwnd = CreateWindowW(L"HttpClientTestTicker", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
        EXPECT_TRUE(hwnd);
        SetTimer(hwnd, 1, 50, nullptr);
    }
    ~TickingWindow() {
        KillTimer(hwnd, 1);
        DestroyWindow(hwnd);
        // Left open: a resolver still waiting on it may outlive the test.
        SetEvent(thirdTick);
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_TIMER) {
            if (++ticks == 3)
                SetEvent(thirdTick);
            if (ticks == quitAt)
                PostQuitMessage(7);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
};

sockaddr_in Loopback(uint16_t port, const char* ip = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}
std::vector<sockaddr_in> ResolveLoopback(uint16_t port) {
    return {Loopback(port)};
}

TEST(HttpClient, NameResolutionLetsTheWindowTick) {
    // The name server answers after the window's third tick, or after 10 s: were resolution to hold
    // the window's thread, no tick would come before the answer.
    const TickingWindow window(0);
    auto ticksWhenResolved = std::make_shared<std::atomic<int>>(-1);
    HttpClient client(MessageWait);
    client.SetResolver(
        [ticksWhenResolved, tick = TickingWindow::thirdTick](const std::string&, uint16_t port) {
            WaitForSingleObject(tick, 10000);
            *ticksWhenResolved = TickingWindow::ticks.load();
            return ResolveLoopback(port);
        });
    const Result r = Fetch(client, "http://maint.example:" + std::to_string(Port() + 1) + "/echo");
    EXPECT_TRUE(r.ok) << r.status << " " << r.reason;
    EXPECT_GE(ticksWhenResolved->load(), 3);
    EXPECT_EQ(r.body.rfind("GET /echo HTTP/1.0\r\n", 0), 0u) << r.body;
}

TEST(HttpClient, ANameServerThatDoesNotAnswerIsGivenUpOnTimeOutOrQuit) {
    // It answers only once the test is over, to a client long gone. (The event is left open: the
    // resolvers may still be waking from it when the test ends.)
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto silentServer = [release](const std::string&, uint16_t port) {
        WaitForSingleObject(release, INFINITE);
        return ResolveLoopback(port);
    };
    const std::string url = "http://maint.example:" + std::to_string(Port() + 1) + "/echo";
    {
        const TickingWindow window(0);
        HttpClient client(MessageWait);
        client.SetTimeoutMs(1000);
        client.SetResolver(silentServer);
        const Result r = Fetch(client, url);
        EXPECT_EQ(r.status, 408);
        EXPECT_EQ(r.reason, "Délai de résolution du nom dépassé");
    }
    {
        const TickingWindow window(5);
        HttpClient client(MessageWait);
        client.SetResolver(silentServer);
        TempDir dir;
        UniqueFile file(
            CreateFileW(Widen(dir.File("t")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        EXPECT_THROW(client.Get(url, file.get(), 1024), TransferAborted);
        EXPECT_FALSE(client.Busy());
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(msg.wParam, 7u);
    }
    // The two resolutions end now, after their clients; what they found is freed by their own threads.
    SetEvent(release);
}

TEST(HttpClient, AProgramEndedDuringALookupExitsCleanly) {
    // The helper's lookup answers only in its last exit step, and its thread then goes back into Winsock:
    // a library released at exit under it would crash the program instead.
    const std::wstring exe = Widen(BuildDirectory() + "lookup_at_exit.exe");
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    const UniqueHandle process(pi.hProcess);
    UniqueHandle(pi.hThread).reset();
    ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u) << std::hex << code;
}
} // namespace

namespace {
// --- connections and message loops

// A listener whose queue is full: the system leaves further connection requests unanswered, as an
// address that drops packets does.
class Blackhole {
public:
    Blackhole(const char* ip, uint16_t port) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        const sockaddr_in address = Loopback(port, ip);
        listener_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_.get(), 1) != 0)
            return;
        for (int i = 0; i < 16 && !full_; ++i) {
            UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
            u_long nonBlocking = 1;
            ioctlsocket(s.get(), FIONBIO, &nonBlocking);
            connect(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(s.get(), &writable);
            timeval wait{0, 300000};
            full_ = select(0, nullptr, &writable, nullptr, &wait) == 0; // this one is left hanging
            queued_.push_back(std::move(s));
        }
    }
    ~Blackhole() {
        queued_.clear();
        listener_.reset();
        WSACleanup();
    }
    bool Full() const { return full_; }

private:
    UniqueSocket listener_;
    std::vector<UniqueSocket> queued_;
    bool full_ = false;
};

TEST(HttpClient, EveryAddressIsTriedWithinTheOneTimeOut) {
    const uint16_t port = static_cast<uint16_t>(Port() + 1);
    const Blackhole silent("127.0.0.2", port);
    ASSERT_TRUE(silent.Full()) << "no address that leaves connections unanswered";
    const sockaddr_in drops = Loopback(port, "127.0.0.2");
    const sockaddr_in answers = Loopback(port);
    const sockaddr_in refuses = Loopback(static_cast<uint16_t>(FreePort()));
    const struct {
        std::vector<sockaddr_in> addresses;
        int status; // 0: the transfer succeeds
        std::string reason;
    } cases[] = {
        {{drops, answers}, 0, ""},
        {{drops, drops}, 408, "Délai de connexion au serveur dépassé"},
        {{drops, refuses}, 404, "Connexion refusée par le serveur"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        HttpClient client(MessageWait);
        client.SetTimeoutMs(2000);
        client.SetResolver([&c](const std::string&, uint16_t) { return c.addresses; });
        const ULONGLONG start = GetTickCount64();
        const Result r = Fetch(client, "http://maint.example:" + std::to_string(port) + "/echo");
        const ULONGLONG elapsed = GetTickCount64() - start;
        EXPECT_EQ(r.ok, c.status == 0);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reason, c.reason);
        // The silent address had its share of the time-out, and no more: all within the one time-out.
        EXPECT_GE(elapsed, 900u);
        EXPECT_LT(elapsed, 2900u);
        if (c.status == 0) {
            EXPECT_EQ(r.body.rfind("GET /echo HTTP/1.0\r\n", 0), 0u) << r.body;
        }
    }
}

// A modal box run from inside the transfer's wait (a timer here; in the program the code dialog, a
// confirmation or an error box) dispatches the messages with its own loop.
struct ModalDuringTransfer {
    HttpClient* client = nullptr;
    bool busyWhenOpened = false;
    ULONGLONG heldMs = 0;
} g_modal;

void CALLBACK OpenModalBox(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_modal.busyWhenOpened = g_modal.client->Busy();
    const ULONGLONG opened = GetTickCount64();
    MessageBoxW(nullptr, L"held over the transfer", L"HttpClientTestModal", MB_OK);
    g_modal.heldMs = GetTickCount64() - opened;
}

TEST(HttpClient, ATransferGoesOnUnderAModalBox) {
    // Far more than the socket buffers hold, and a box held longer than nginx waits for a client that
    // reads nothing (send_timeout, 3 s): a transfer that only its own loop drives would be dropped.
    std::string content(32 * 1024 * 1024, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string dir = BuildDirectory() + "nginx\\www\\http_client_test\\";
    CreateDirectoryW(Widen(dir).c_str(), nullptr);
    WriteFileBytes(dir + "modal.bin", content);

    HttpClient client(MessageWait);
    g_modal = {&client};
    const WindowAnswerer answerer(L"HttpClientTestModal", [](HWND box) {
        Sleep(5000);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, OpenModalBox);
    const Result r = Fetch(client, Nginx("/http_client_test/modal.bin"));
    KillTimer(nullptr, timer);
    EXPECT_TRUE(answerer.Answered());
    EXPECT_TRUE(g_modal.busyWhenOpened);
    EXPECT_GE(g_modal.heldMs, 4500u);
    ASSERT_TRUE(r.ok) << r.status << " " << r.reason;
    EXPECT_TRUE(r.body == content);
}
} // namespace
