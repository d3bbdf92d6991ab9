// The server's process under Wine: launched through the shell from real files, and the job that ends it
// with its owner, against real processes (copies of the stand-in server program).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "maintenance/server_process.h"
#include "stand_in.h"
#include "test_support.h"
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
} // namespace

TEST(LaunchThroughShell, GivesTheProcessItStartedWithItsParameters) {
    TempDir dir;
    Launched server(dir);
    ASSERT_TRUE(server.Handle());
    EXPECT_FALSE(server.Ended(0));
    ASSERT_TRUE(WaitUntil([&] { return !RecordOf(server.Exe()).empty(); }));
    EXPECT_EQ(RecordOf(server.Exe()), "\"" + server.Exe() + "\"  -id:1234 -run ");
    // The handle is the stand-in's own: ending it through the handle ends the process that recorded.
    EXPECT_TRUE(TerminateProcess(server.Handle(), 7));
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
        try {
            LaunchThroughShell(path, " -run ", kContext);
            ADD_FAILURE() << c.name << ": launched";
        } catch (const Win32Error& e) {
            EXPECT_EQ(e.Code(), c.code) << c.name;
            EXPECT_EQ(std::string(e.what()), std::string(kContext) + " " + SystemErrorText(c.code, path))
                << c.name;
            EXPECT_EQ(std::string(e.what()).find("%1"), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(IsProcessRunning("winvnc.exe")) << c.name;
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
            ASSERT_TRUE(job.Adopt(server.Handle())) << c.name;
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
        EXPECT_TRUE(job.Adopt(a.Handle()));
        EXPECT_TRUE(TerminateProcess(a.Handle(), 0)); // a deactivation, before the next activation
        EXPECT_TRUE(a.Ended(kEndMs));
        EXPECT_TRUE(job.Adopt(b.Handle()));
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
        ASSERT_TRUE(job.Adopt(joined.Handle()));
        EXPECT_FALSE(job.Adopt(elsewhere.Handle()));
        EXPECT_FALSE(job.Adopt(weakHandle.get()));
        EXPECT_FALSE(elsewhere.Ended(0) || weaklyHeld.Ended(0));
    }
    EXPECT_TRUE(joined.Ended(kEndMs)); // the job went on for the one that joined
    EXPECT_FALSE(elsewhere.Ended(kLivesOnMs));
    EXPECT_FALSE(weaklyHeld.Ended(0));
}
