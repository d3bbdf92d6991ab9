// Owning wrappers for Windows handles: one template, an alias per kind of handle.
#pragma once
#include <windows.h>
#include <utility>

template <typename T, T Invalid, auto Close> class UniqueAny {
public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : value_(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != Invalid; }
    T release() { return std::exchange(value_, Invalid); }
    void reset(T value = Invalid) {
        if (value_ != Invalid) {
            // Closing must not clobber the error code of the call that failed before it.
            const DWORD saved = GetLastError();
            Close(value_);
            SetLastError(saved);
        }
        value_ = value;
    }

private:
    T value_ = Invalid;
};

namespace unique_handle_detail {
inline void CloseHandleFn(HANDLE h) {
    CloseHandle(h);
}
inline void DeleteObjectFn(HGDIOBJ h) {
    DeleteObject(h);
}
inline void DestroyIconFn(HICON h) {
    DestroyIcon(h);
}
} // namespace unique_handle_detail

// Null means empty: process and thread handles, events.
using UniqueHandle = UniqueAny<HANDLE, nullptr, unique_handle_detail::CloseHandleFn>;
// INVALID_HANDLE_VALUE means empty: files, Tool Help snapshots. (Not a constant expression, hence
// the wrapper type below.)
class UniqueFile {
public:
    UniqueFile() = default;
    explicit UniqueFile(HANDLE h) : h_(h) {}
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;
    UniqueFile(UniqueFile&& o) noexcept : h_(std::exchange(o.h_, INVALID_HANDLE_VALUE)) {}
    UniqueFile& operator=(UniqueFile&& o) noexcept {
        reset(std::exchange(o.h_, INVALID_HANDLE_VALUE));
        return *this;
    }
    ~UniqueFile() { reset(); }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (*this) {
            const DWORD saved = GetLastError();
            CloseHandle(h_);
            SetLastError(saved);
        }
        h_ = h;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};
using UniqueGdiObject = UniqueAny<HGDIOBJ, nullptr, unique_handle_detail::DeleteObjectFn>;
