// The base of every window of the program. The object owns its HWND; one window procedure (and one
// dialog procedure of the same shape) hands each message to a method of the object, OnCreate, OnPaint,
// OnTimer and the others below, whose defaults answer as the system's default procedure would.
//
// That procedure is also the one place where an exception stops, so that none is thrown back into
// Windows: one thrown while the window is being created refuses the creation, and Create throws it to
// its caller (once, and reported by no one else); one thrown later goes to the default error report,
// and the message counts as handled (0).
#pragma once
#include <windows.h>

#include <exception>
#include <string>

#include "win/window_class.h"

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // A window still there is destroyed without telling the object, which is half gone by now: a derived
    // class that wants its OnDestroy calls DestroyWindow in its own destructor.
    virtual ~Window();

    HWND Handle() const { return hwnd_; }

    // The window procedure and the dialog procedure of every window class of the program.
    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static INT_PTR CALLBACK DialogProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // The object of one of the program's windows, or null for another window.
    static Window* FromHandle(HWND hwnd);

protected:
    // Creates the window, of a class registered with WindowProcedure; OnCreate runs during creation.
    // Throws what OnCreate threw, or Win32Error with `what` when the system refuses the window.
    void CreateHandle(const WindowClass& windowClass, const wchar_t* text, DWORD style, const RECT& place,
                      HWND parent, const std::string& what, DWORD exStyle = 0);
    // Creates a hidden modeless dialog with only a caption and a style (see CreateEmptyDialog), run by
    // DialogProcedure; OnCreate runs for WM_INITDIALOG. Throws as CreateHandle; no window is left then.
    void CreateDialogHandle(HWND owner, const wchar_t* caption, DWORD style, const std::string& what);

    // The default answer to the message being handled: the default window procedure's, or for a dialog
    // "not handled", which leaves it to the dialog manager.
    LRESULT Default() const;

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

    HWND hwnd_ = nullptr;

private:
    struct Message {
        UINT msg = 0;
        WPARAM wp = 0;
        LPARAM lp = 0;
    };
    static LRESULT Guard(Window* self, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT DispatchMouse(UINT msg, WPARAM wp, LPARAM lp);
    void Attach(HWND hwnd, int slot);
    void Detach();

    bool dialog_ = false;
    Message current_;
    std::exception_ptr creationError_; // what OnCreate threw, for the creating call to throw
};
