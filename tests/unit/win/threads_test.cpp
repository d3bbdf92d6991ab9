// Events and threads under Wine: what they do, and a refusal that carries the system's code.
#include <gtest/gtest.h>

#include "win/threads.h"

#include <atomic>
#include <memory>
#include <string>

#include "win/win32_error.h"

TEST(Event, StartsUnsetAndKeepsOrHandsOnItsSignalAsMade) {
    const Event manual("manual");
    EXPECT_TRUE(manual);
    EXPECT_FALSE(manual.IsSet());
    manual.Set();
    EXPECT_TRUE(manual.IsSet());
    EXPECT_TRUE(manual.IsSet()) << "a manual-reset event stays set once waited on";

    const Event automatic("automatic", Event::Reset::Automatic);
    automatic.Set();
    EXPECT_TRUE(automatic.IsSet());
    EXPECT_FALSE(automatic.IsSet()) << "an automatic one wakes one waiter only";

    EXPECT_FALSE(Event()) << "an event given later holds nothing yet";
}

TEST(Thread, RunsItsBodyElsewhereAndFreesItWhenDone) {
    const DWORD caller = GetCurrentThreadId();
    std::atomic<DWORD> ranOn = 0;
    const auto owned = std::make_shared<int>(0); // held by the body: freed with it
    {
        const Thread thread(
            [&ranOn, owned] {
                Sleep(200);
                ranOn = GetCurrentThreadId();
            },
            "unused");
        thread.Join();
        EXPECT_NE(ranOn.load(), 0u) << "Join returned before the body ended";
        EXPECT_NE(ranOn.load(), caller);
        EXPECT_EQ(owned.use_count(), 1) << "the body outlived its thread";
    }

    // Not joined: dropping the object leaves the thread running to its end.
    const Event go("go");
    const Event ended("ended");
    {
        const Thread thread(
            [&go, &ended] {
                WaitForSingleObject(go.get(), INFINITE);
                ended.Set();
            },
            "unused");
    }
    go.Set();
    EXPECT_EQ(WaitForSingleObject(ended.get(), 5000), WAIT_OBJECT_0);
}

TEST(Thread, ARefusedThreadThrowsTheSystemsReasonAndNeverRunsItsBody) {
    bool ran = false;
    const auto owned = std::make_shared<int>(0);
    // No address space holds a stack this large.
    constexpr SIZE_T kImpossibleStack = ~SIZE_T{0} / 2;
    try {
        const Thread thread([&ran, owned] { ran = true; }, "Impossible de lancer le fil.", kImpossibleStack);
        thread.Join();
        ADD_FAILURE() << "the system gave the thread";
    } catch (const Win32Error& e) {
        EXPECT_NE(e.Code(), 0u);
        EXPECT_EQ(std::string(e.what()), "Impossible de lancer le fil. " + SystemErrorText(e.Code()));
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(owned.use_count(), 1) << "the body of a refused thread is freed";
}
