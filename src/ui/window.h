// The base of every window of the program. The object owns its HWND; one window procedure (and one
// dialog procedure of the same shape) hands each message to a method of the object, OnCreate, OnPaint,
// OnTimer and the others below, whose defaults answer as the system's default procedure would.
//
// A handler's return value is the message's result. A handler that calls Default() leaves the message
// to the system: for a window, Default() is the default window procedure's answer; for a dialog, the
// dialog manager then does its own handling, and the result is the manager's.
//
// The base is also the one place where an exception stops, so that none is thrown back into Windows:
// one thrown while the window is being created refuses the creation, and Create throws it to its caller
// (once, and reported by no one else); one thrown later, by a handler or by PreTranslateMessage, goes
// to the default error report, and the message counts as handled (0).
#pragma once
#include <windows.h>

#include <exception>
#include <optional>
#include <string>

#include "win/window_class.h"

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // A derived class whose handlers must see the window go calls Destroy() in its own destructor. A
    // window still there by now is destroyed all the same, but none of the object's handlers runs: the
    // derived parts are gone, and the messages of its end get the system's default answers.
    virtual ~Window();

    HWND Handle() const { return hwnd_; }

    // Destroys the window, if there is one, while the object is whole: OnDestroy and OnNcDestroy run, and
    // the object no longer has a window afterwards.
    void Destroy();

    // The window procedure and the dialog procedure of every window class of the program.
    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static INT_PTR CALLBACK DialogProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // The object of one of the program's windows or dialogs, subclassed or not; null for another window.
    static Window* FromHandle(HWND hwnd);

    // For the program's message loops, before a message taken from the queue is translated and dispatched:
    // offers it to PreTranslateMessage of the object of its window, then of the window's parents, up to the
    // top-level window, then of that window's owners. True when one of them took it: the loop then
    // neither translates nor dispatches it.
    static bool PreTranslate(const MSG& msg) noexcept;

protected:
    // Creates the window, of a class registered with WindowProcedure; OnCreate runs during creation.
    // Throws what OnCreate threw, or Win32Error with `what` when the system refuses the window.
    void CreateHandle(const WindowClass& windowClass, const wchar_t* text, DWORD style, const RECT& place,
                      HWND parent, const std::string& what, DWORD exStyle = 0);
    // Creates a hidden modeless dialog with only a caption and a style (see CreateEmptyDialog), run by
    // DialogProcedure; OnCreate runs for WM_INITDIALOG. Throws as CreateHandle; no window is left then.
    void CreateDialogHandle(HWND owner, const wchar_t* caption, DWORD style, const std::string& what);

    // Leaves the message being handled to the system (see above) and gives the default window
    // procedure's answer, or 0 for a dialog.
    LRESULT Default();

    // A message of the loop for this window or a window inside or owned by it, before it is dispatched;
    // true when it is taken, and goes no further.
    virtual bool PreTranslateMessage(const MSG&) { return false; }

    virtual void OnCreate() {}
    virtual void OnDestroy() {}
    virtual void OnNcDestroy() {}
    virtual LRESULT OnPaint() { return Default(); }
    virtual LRESULT OnEraseBackground(HDC) { return Default(); }
    virtual LRESULT OnTimer(UINT_PTR) { return Default(); }
    // WM_KEYDOWN and WM_SYSKEYDOWN.
    virtual LRESULT OnKeyDown(WORD) { return Default(); }
    virtual LRESULT OnCommand(WORD /*id*/, WORD /*code*/) { return Default(); }
    virtual LRESULT OnClose() { return Default(); }
    virtual LRESULT OnMouseMove(POINT, WPARAM /*keys*/) { return Default(); }
    virtual LRESULT OnMouseLeave() { return Default(); }
    virtual LRESULT OnLeftButtonDown(POINT) { return Default(); }
    virtual LRESULT OnLeftButtonUp(POINT) { return Default(); }
    virtual LRESULT OnCaptureChanged() { return Default(); }
    virtual LRESULT OnHitTest() { return Default(); }
    virtual LRESULT OnSetCursor() { return Default(); }
    virtual HFONT OnGetFont() { return reinterpret_cast<HFONT>(Default()); }
    // Every other message.
    virtual LRESULT OnMessage(UINT, WPARAM, LPARAM) { return Default(); }

private:
    struct Message {
        UINT msg = 0;
        WPARAM wp = 0;
        LPARAM lp = 0;
        bool handled = true; // until Default() leaves it to the system
    };
    static LRESULT Guard(Window* self, UINT msg, WPARAM wp, LPARAM lp, bool& handled);
    LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT DispatchMouse(UINT msg, WPARAM wp, LPARAM lp);
    bool Attach(HWND hwnd) noexcept;
    void Detach();

    HWND hwnd_ = nullptr;
    bool dialog_ = false;
    Message current_;
    std::exception_ptr creationError_; // what OnCreate threw, for the creating call to throw
    std::optional<DWORD> attachError_; // why the window could not be tied to the object, for the same
};
