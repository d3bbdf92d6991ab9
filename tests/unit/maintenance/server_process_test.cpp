// The server's process under Wine: launched into its job or through the shell from real files, and the job
// that ends it with its owner, against real processes (copies of the stand-in server program).
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "maintenance/server_process.h"
#include "stand_in.h"
#include "test_support.h"
#include "win/system_libraries.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {
constexpr char kContext[] = "Impossible de lancer winvnc :";

// A stand-in launched as the program launches the server; ended through its handle at the end, whatever
// became of it.
class Launched {
public:
    explicit Launched(const TempDir& dir) : exe_(dir.File("winvnc.exe")) {
        if (!CopyFileTo(StandInExe(), exe_))
            throw std::runtime_error("cannot copy the stand-in to " + exe_);
        process_ = LaunchThroughShell(exe_, " -id:1234 -run ", kContext);
    }
    ~Launched() {
        TerminateProcess(process_.get(), 0);
        WaitForSingleObject(process_.get(), 5000);
    }
    HANDLE Handle() const { return process_.get(); }
    const std::string& Exe() const { return exe_; }
    bool Ended(DWORD waitMs) const { return WaitForSingleObject(process_.get(), waitMs) == WAIT_OBJECT_0; }

private:
    std::string exe_;
    UniqueHandle process_;
};

// Long enough for the end of a job to have reached its processes under a loaded Wine.
constexpr DWORD kEndMs = 5000;
constexpr DWORD kLivesOnMs = 1500;

std::string CurrentFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return Narrow(folder);
}

// Creates the process, then gives it time to run before the caller goes on, as a loaded machine may
// between two calls: a process that is let run here is seen running outside its job.
BOOL WINAPI CreateThenWait(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags,
                           LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION created) {
    if (!CreateProcessW(application, commandLine, processAttributes, threadAttributes, inherit, flags,
                        environment, folder, startup, created))
        return FALSE;
    const std::string exe = Narrow(application);
    WaitUntil([&] { return !StartupOf(exe).empty(); }, std::chrono::seconds(4));
    return TRUE;
}

// Creates the process, but gives back a handle to its thread that may not resume it.
BOOL WINAPI CreateWithWeakThread(LPCWSTR application, LPWSTR commandLine,
                                 LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags,
                                 LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                                 LPPROCESS_INFORMATION created) {
    if (!CreateProcessW(application, commandLine, processAttributes, threadAttributes, inherit, flags,
                        environment, folder, startup, created))
        return FALSE;
    HANDLE weak = nullptr;
    DuplicateHandle(GetCurrentProcess(), created->hThread, GetCurrentProcess(), &weak, SYNCHRONIZE, FALSE,
                    DUPLICATE_CLOSE_SOURCE);
    created->hThread = weak;
    return TRUE;
}

std::string PlaceServer(const TempDir& dir) {
    const std::string exe = dir.File("winvnc.exe");
    if (!CopyFileTo(StandInExe(), exe))
        throw std::runtime_error("cannot copy the stand-in to " + exe);
    return exe;
}

bool Ended(const UniqueHandle& process, DWORD waitMs) {
    return WaitForSingleObject(process.get(), waitMs) == WAIT_OBJECT_0;
}
} // namespace

TEST(LaunchThroughShell, GivesTheProcessItStartedWithItsParameters) {
    TempDir dir;
    Launched server(dir);
    ASSERT_TRUE(server.Handle());
    EXPECT_FALSE(server.Ended(0));
    ASSERT_TRUE(WaitUntil([&] { return !RecordOf(server.Exe()).empty(); }));
    EXPECT_EQ(RecordOf(server.Exe()), "\"" + server.Exe() + "\"  -id:1234 -run ");
    // The shell was called with COM started on this thread, as it wants, and COM stays started there.
    const HRESULT again = Ole32().CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(again, S_FALSE);
    if (SUCCEEDED(again))
        Ole32().CoUninitialize();
    // The handle is the stand-in's own: ending it through the handle ends the process that recorded.
    EXPECT_TRUE(TerminateProcess(server.Handle(), 7));
    EXPECT_TRUE(ServerGone());
}

TEST(ServerJob, StartsTheServerAsTheShellDoesButInsideTheJob) {
    TempDir shellDir, jobDir;
    const Launched byShell(shellDir);
    const std::string exe = PlaceServer(jobDir);
    LaunchedServer server;
    {
        ServerJob job;
        server = job.Launch(exe, " -id:1234 -run ", kContext);
        EXPECT_EQ(server.outsideJob, static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_TRUE(server.process);
        ASSERT_TRUE(WaitUntil([&] { return !RecordOf(exe).empty() && !RecordOf(byShell.Exe()).empty(); }));
        // The same command line and folder as the shell gives, byte for byte; only the job differs.
        EXPECT_EQ(RecordOf(exe), "\"" + exe + "\"  -id:1234 -run ");
        EXPECT_EQ(RecordOf(byShell.Exe()), "\"" + byShell.Exe() + "\"  -id:1234 -run ");
        EXPECT_EQ(StartupOf(exe), CurrentFolder() + "\njob");
        EXPECT_EQ(StartupOf(byShell.Exe()), CurrentFolder() + "\nno job");
        EXPECT_FALSE(Ended(server.process, 0));
    }
    EXPECT_TRUE(Ended(server.process, kEndMs)) << "ended with its job";
}

TEST(ServerJob, TheServerRunsNothingBeforeItIsInTheJob) {
    TempDir dir;
    const std::string exe = PlaceServer(dir);
    ServerJob job;
    const LaunchedServer server = job.Launch(exe, " -run ", kContext, &CreateThenWait);
    EXPECT_EQ(server.outsideJob, static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(WaitUntil([&] { return !RecordOf(exe).empty(); }));
    EXPECT_EQ(StartupOf(exe), CurrentFolder() + "\njob") << "it ran before it joined";
}

TEST(ServerJob, AServerThatCannotBeLetRunIsEndedAndTheLaunchFails) {
    TempDir dir;
    const std::string exe = PlaceServer(dir);
    ServerJob job;
    try {
        job.Launch(exe, " -run ", kContext, &CreateWithWeakThread);
        ADD_FAILURE() << "launched";
    } catch (const Win32Error& e) {
        EXPECT_EQ(std::string(e.what()), Win32ErrorText(kContext, ERROR_ACCESS_DENIED, exe));
    }
    EXPECT_TRUE(ServerGone()) << "left suspended";
    EXPECT_EQ(StartupOf(exe), "") << "it ran";
}

TEST(ServerJob, WhereWindowsAsksForElevationTheShellLaunchesItOutsideTheJob) {
    TempDir dir;
    const std::string exe = PlaceServer(dir);
    LaunchedServer server;
    {
        ServerJob job;
        server = job.Launch(exe, " -id:1234 -run ", kContext, &AsksForElevation);
        EXPECT_EQ(server.outsideJob, kErrorElevationRequired);
        ASSERT_TRUE(server.process);
        ASSERT_TRUE(WaitUntil([&] { return !RecordOf(exe).empty(); }));
        EXPECT_EQ(RecordOf(exe), "\"" + exe + "\"  -id:1234 -run ");
        EXPECT_EQ(StartupOf(exe), CurrentFolder() + "\nno job");
    }
    EXPECT_FALSE(Ended(server.process, kLivesOnMs)) << "the job took it";
    TerminateProcess(server.process.get(), 0);
    EXPECT_TRUE(ServerGone());
}

TEST(LaunchThroughShell, AFileItCannotLaunchGivesTheSystemsReasonNamingIt) {
    const struct {
        const char* name;
        const char* content; // null: no file
        DWORD code;
    } cases[] = {
        {"a text file under the program's name", "ceci n'est pas un programme\r\n", ERROR_BAD_EXE_FORMAT},
        {"an empty file", "", ERROR_BAD_EXE_FORMAT},
        {"no file at all", nullptr, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("winvnc.exe");
        if (c.content)
            WriteFileBytes(path, c.content);
        ServerJob job;
        for (const bool intoJob : {false, true}) {
            const std::string name =
                std::string(c.name) + (intoJob ? ", into the job" : ", through the shell");
            try {
                if (intoJob)
                    job.Launch(path, " -run ", kContext);
                else
                    LaunchThroughShell(path, " -run ", kContext);
                ADD_FAILURE() << name << ": launched";
            } catch (const Win32Error& e) {
                EXPECT_EQ(e.Code(), c.code) << name;
                EXPECT_EQ(std::string(e.what()), std::string(kContext) + " " + SystemErrorText(c.code, path))
                    << name;
                EXPECT_EQ(std::string(e.what()).find("%1"), std::string::npos) << name << ": " << e.what();
            }
            EXPECT_FALSE(IsProcessRunning("winvnc.exe")) << name;
        }
    }
}

TEST(ServerJob, ItsProcessesEndWithItUnlessLetLiveOn) {
    const struct {
        const char* name;
        void (*before)(ServerJob&); // what the owner does before the job goes
        bool ends;
    } cases[] = {
        {"left as made", [](ServerJob&) {}, true},
        {"let live on", [](ServerJob& j) { j.LetLiveOn(); }, false},
        {"let live on, then tied again",
         [](ServerJob& j) {
             j.LetLiveOn();
             j.EndWithProgram();
         },
         true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Launched server(dir);
        {
            ServerJob job;
            ASSERT_EQ(job.Adopt(server.Handle()), static_cast<DWORD>(ERROR_SUCCESS)) << c.name;
            c.before(job);
            EXPECT_EQ(job.LetsLiveOn(), !c.ends) << c.name;
            EXPECT_FALSE(server.Ended(0)) << c.name << ": ended while the job still stood";
        }
        EXPECT_EQ(server.Ended(c.ends ? kEndMs : kLivesOnMs), c.ends) << c.name;
    }
}

TEST(ServerJob, OneJobTakesTheServerOfEachActivation) {
    TempDir first, second;
    Launched a(first), b(second);
    {
        ServerJob job;
        EXPECT_EQ(job.Adopt(a.Handle()), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_TRUE(TerminateProcess(a.Handle(), 0)); // a deactivation, before the next activation
        EXPECT_TRUE(a.Ended(kEndMs));
        EXPECT_EQ(job.Adopt(b.Handle()), static_cast<DWORD>(ERROR_SUCCESS));
    }
    EXPECT_TRUE(b.Ended(kEndMs));
}

TEST(ServerJob, AProcessThatCannotJoinRunsOnWithoutIt) {
    TempDir first, second, third;
    Launched joined(first), elsewhere(second), weaklyHeld(third);
    // A job of another tree already holds the second one (a system of jobs the program knows nothing of).
    const UniqueHandle otherJob(CreateJobObjectW(nullptr, nullptr));
    ASSERT_TRUE(otherJob);
    ASSERT_TRUE(AssignProcessToJobObject(otherJob.get(), elsewhere.Handle()));
    // The third is known only through a handle without the right to put it into a job.
    HANDLE weak = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), weaklyHeld.Handle(), GetCurrentProcess(), &weak,
                                PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
    const UniqueHandle weakHandle(weak);
    {
        ServerJob job;
        ASSERT_EQ(job.Adopt(joined.Handle()), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(job.Adopt(elsewhere.Handle()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(job.Adopt(weakHandle.get()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(elsewhere.Ended(0) || weaklyHeld.Ended(0));
    }
    EXPECT_TRUE(joined.Ended(kEndMs)); // the job went on for the one that joined
    EXPECT_FALSE(elsewhere.Ended(kLivesOnMs));
    EXPECT_FALSE(weaklyHeld.Ended(0));
}

// Last of the file: this process stays in the job it joins, as do the processes it starts after it.
TEST(ServerJob, AServerThatCannotJoinRunsOutsideItAndSaysWhy) {
    TempDir firstDir, secondDir;
    const std::string first = PlaceServer(firstDir), second = PlaceServer(secondDir);
    LaunchedServer joined, outside;
    {
        ServerJob job;
        joined = job.Launch(first, " -run ", kContext);
        ASSERT_EQ(joined.outsideJob, static_cast<DWORD>(ERROR_SUCCESS));
        // The program itself runs in a job of another tree (a launcher's): what it starts is in that job too,
        // and the server's job, holding a process from outside it, cannot be put inside.
        const UniqueHandle launchers(CreateJobObjectW(nullptr, nullptr));
        ASSERT_TRUE(launchers);
        ASSERT_TRUE(AssignProcessToJobObject(launchers.get(), GetCurrentProcess()));
        outside = job.Launch(second, " -run ", kContext);
        EXPECT_EQ(outside.outsideJob, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        ASSERT_TRUE(outside.process);
        EXPECT_TRUE(WaitUntil([&] { return !RecordOf(second).empty(); })) << "it runs all the same";
    }
    EXPECT_TRUE(Ended(joined.process, kEndMs));
    EXPECT_FALSE(Ended(outside.process, kLivesOnMs));
    TerminateProcess(outside.process.get(), 0);
    EXPECT_TRUE(ServerGone());
}
