// Events and threads whose refusal carries the system's reason (WinSparkle's threads.h, WIL's event_t):
// a constructor that cannot get what it asks for throws Win32Error with the code, so that no caller can
// drop it.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "win/unique_handle.h"

// An event that owns its handle: empty when default-made (one to be given later), made unset by the
// other constructor.
class Event : public UniqueHandle {
public:
    enum class Reset { Manual, Automatic };

    Event() = default;
    // Throws Win32Error "<context> <the system's text>" when the system refuses an event.
    explicit Event(const std::string& context, Reset reset = Reset::Manual);

    void Set() const { SetEvent(get()); }
    // Whether it is set now, without waiting.
    bool IsSet() const { return WaitForSingleObject(get(), 0) == WAIT_OBJECT_0; }
};

// A system thread, not a std::thread: the MinGW runtime's threads can be lost, or started without their
// argument, when one ends while it is being detached, which a thread that finishes at once does.
class Thread {
public:
    // Runs `body` on a thread of its own, which owns it and frees it at its end; `stackReserve` bytes of
    // address space for its stack (0: the program's default). Throws Win32Error "<context> <the system's
    // text>" when the system refuses the thread: `body` then never runs. What `body` throws ends the
    // program (std::terminate), as with std::thread: a body catches what it can handle.
    Thread(std::function<void()> body, const std::string& context, SIZE_T stackReserve = 0);

    // Waits until the thread has ended.
    void Join() const { WaitForSingleObject(handle_.get(), INFINITE); }

    // Dropping the object closes its handle only: a thread that is not joined runs on to its end alone.

private:
    UniqueHandle handle_;
};
