#include "win/threads.h"

#include <memory>
#include <utility>

#include "win/win32_error.h"

Event::Event(const std::string& context, Reset reset)
    : UniqueHandle(CreateEventW(nullptr, reset == Reset::Manual, FALSE, nullptr)) {
    if (!*this)
        ThrowLastError(context);
}

namespace {
// The thread's end, where nothing may throw into Windows: `noexcept` turns an escaping exception into
// std::terminate.
DWORD WINAPI RunBody(void* parameter) noexcept {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    (*body)();
    return 0;
}
} // namespace

Thread::Thread(std::function<void()> body, const std::string& context, SIZE_T stackReserve) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    handle_.reset(CreateThread(nullptr, stackReserve, RunBody, owned.get(),
                               stackReserve != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr));
    if (!handle_)
        ThrowLastError(context);
    static_cast<void>(owned.release()); // the thread's now
}
