// What a screen reader meets in a label, through MSAA: an object of the label's own that answers
// IAccessible for it. The system's stand-in would call every label a "client", with no action: a label
// that takes clicks is a link here, with a default action that clicks it; another is static text. Both
// are named by what they show now.
//
// The object is reference-counted, as COM wants: clients in other processes may hold it after the label
// has gone. Once disconnected from its label it answers every question with CO_E_OBJNOTCONNECTED. No
// method lets an exception out: each answers an HRESULT.
#pragma once
#include <windows.h>

#include <oleacc.h>

#include <functional>
#include <memory>
#include <string>

// The accessibility library's functions (win/system_libraries.h): declared only, so that the includers of
// a label do not take every system library's headers (Winsock and the IP helper among them) with it.
struct OleaccFunctions;

// The interface's identifier, given here: the one that a static MinGW build takes from its import
// libraries is read as garbage, and every client's call would then fail.
inline constexpr GUID kIidIAccessible{
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// What the object asks of its label, always on the label's thread.
struct LabelFacts {
    bool command = false;               // a link that acts on a click; otherwise static text
    std::function<std::wstring()> name; // what the label is called now
    std::function<void()> click;        // asks for a click, which runs later, from the window's messages
};

// Whether the mouse could reach the command in `hwnd` now: the window and its top-level window are enabled
// (a modal box or dialog disables the window it stands over). A screen reader's click is held to the same.
bool CommandReachable(HWND hwnd);

class LabelAccessible;

struct ComRelease {
    void operator()(IUnknown* object) const noexcept { object->Release(); }
};
using LabelAccessibleRef = std::unique_ptr<LabelAccessible, ComRelease>;

class LabelAccessible final : public IAccessible {
public:
    // One for the label of `hwnd`, with a reference for the caller; null when the system's object for the
    // window cannot be had. Throws nothing.
    static LabelAccessibleRef Create(HWND hwnd, LabelFacts facts, const OleaccFunctions& oleacc) noexcept;
    // The label goes: the object answers for nothing any more.
    void Disconnect() noexcept;

    LabelAccessible(const LabelAccessible&) = delete;
    LabelAccessible& operator=(const LabelAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch: no type information; clients call IAccessible directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override;

    // IAccessible: the label's own answers.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
    // IAccessible: the system's object answers, for the window's place among its neighbours.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override;
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

private:
    LabelAccessible(HWND hwnd, LabelFacts facts, IAccessible* standard, const OleaccFunctions& oleacc);
    ~LabelAccessible();
    // Why a question about `child` cannot be answered: S_OK when it can.
    HRESULT Check(const VARIANT& child) const;
    HRESULT Text(const std::wstring& text, BSTR* out) const;

    ULONG references_ = 1;
    HWND hwnd_;
    LabelFacts facts_;
    IAccessible* standard_; // the system's object for the window; null once disconnected
    const OleaccFunctions& oleacc_;
};

// The words a screen reader says for a label's text: its lines joined by single blanks.
std::wstring SpokenText(const std::wstring& text);
