// Owning wrappers for Windows handles: one template with a validity policy, an alias per kind of handle.
#pragma once
#include <windows.h>

#include <utility>

// What an empty wrapper holds, and whether a value is a handle to close.
template <typename T, T EmptyValue> struct EmptyIs {
    static T Empty() { return EmptyValue; }
    static bool Holds(T value) { return value != EmptyValue; }
};

// Files and Tool Help snapshots fail with INVALID_HANDLE_VALUE, which is no constant expression (a cast
// from -1) and so cannot be a template argument. A null handle holds nothing either.
struct EmptyIsInvalidHandle {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool Holds(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

template <typename T, typename Policy, auto Close> class UniqueAny {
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
    explicit operator bool() const { return Policy::Holds(value_); }
    T release() { return std::exchange(value_, Policy::Empty()); }
    void reset(T value = Policy::Empty()) {
        if (Policy::Holds(value_)) {
            // Closing must not clobber the error code of the call that failed before it.
            const DWORD saved = GetLastError();
            Close(value_);
            SetLastError(saved);
        }
        value_ = value;
    }

private:
    T value_ = Policy::Empty();
};

namespace unique_handle_detail {
inline void CloseHandleFn(HANDLE h) {
    CloseHandle(h);
}
template <typename T> void DeleteObjectFn(T h) {
    DeleteObject(h);
}
inline void DeleteDcFn(HDC dc) {
    DeleteDC(dc);
}
inline void DestroyIconFn(HICON icon) {
    DestroyIcon(icon);
}
inline void UnmapViewFn(const void* view) {
    UnmapViewOfFile(view);
}
// A window goes with the window that owns it, before this wrapper may: one already gone is left alone.
inline void DestroyWindowFn(HWND window) {
    if (IsWindow(window))
        DestroyWindow(window);
}
template <typename T, void (*Close)(T)> using NullEmpty = UniqueAny<T, EmptyIs<T, nullptr>, Close>;
} // namespace unique_handle_detail

// Process and thread handles, events.
using UniqueHandle = unique_handle_detail::NullEmpty<HANDLE, unique_handle_detail::CloseHandleFn>;
// A view of a file mapping (MapViewOfFile), unmapped with UnmapViewOfFile; the mapping itself is a
// UniqueHandle.
using UniqueMappedView = unique_handle_detail::NullEmpty<const void*, unique_handle_detail::UnmapViewFn>;
// Files (CreateFileW).
using UniqueFile = UniqueAny<HANDLE, EmptyIsInvalidHandle, unique_handle_detail::CloseHandleFn>;
// Tool Help snapshots (CreateToolhelp32Snapshot), closed with CloseHandle like a file.
using UniqueSnapshot = UniqueAny<HANDLE, EmptyIsInvalidHandle, unique_handle_detail::CloseHandleFn>;

// GDI objects, by kind.
using UniqueFont = unique_handle_detail::NullEmpty<HFONT, unique_handle_detail::DeleteObjectFn<HFONT>>;
using UniqueBitmap = unique_handle_detail::NullEmpty<HBITMAP, unique_handle_detail::DeleteObjectFn<HBITMAP>>;
using UniqueBrush = unique_handle_detail::NullEmpty<HBRUSH, unique_handle_detail::DeleteObjectFn<HBRUSH>>;
// A memory DC (CreateCompatibleDC), deleted with DeleteDC.
using UniqueDc = unique_handle_detail::NullEmpty<HDC, unique_handle_detail::DeleteDcFn>;
// A window made and destroyed on the thread that holds the wrapper (a popup of a control, for example).
using UniqueWindow = unique_handle_detail::NullEmpty<HWND, unique_handle_detail::DestroyWindowFn>;
// An icon loaded with LoadImage (not shared), destroyed with DestroyIcon.
using UniqueIcon = unique_handle_detail::NullEmpty<HICON, unique_handle_detail::DestroyIconFn>;
