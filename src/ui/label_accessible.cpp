/*
 * Answers MSAA queries about a label from two sources: the callbacks and flag in facts_ for name,
 * role, state and action, and the system's standard object for parent, location, navigation and
 * the like. Create obtains that standard object first and hands its reference to the new
 * LabelAccessible. A non-null standard_ doubles as the "still connected" flag, which the label's
 * own answers test mostly through Check and the forwarders test directly. Disconnect clears both
 * sources, while the object's memory lives on until the last Release.
 */
#include "ui/label_accessible.h"

#include <new>
#include <utility>

#include "win/system_libraries.h"

namespace {

constexpr GUID kIidIUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidIDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The default action of a link, as a screen reader names it.
constexpr wchar_t kClickAction[] = L"Cliquer";

// A question answered by `answer`; an exception (out of memory, in a label's text) never reaches COM.
template <typename F> HRESULT Guarded(F&& answer) noexcept {
    try {
        return answer();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Overwrites the VARIANT without clearing it first, so it suits only out parameters that hold
// nothing to free.
void SetLong(VARIANT* out, LONG value) {
    out->vt = VT_I4;
    out->lVal = value;
}

} // namespace

// A run of blanks is only remembered, and written as one space when a further character follows.
// Leading blanks are dropped because spoken is still empty, trailing ones because nothing follows:
// "  Open\r\n\r\nfile " gives "Open file".
std::wstring SpokenText(const std::wstring& text) {
    std::wstring spoken;
    bool blank = false;
    for (const wchar_t c : text) {
        if (c == L' ' || c == L'\r' || c == L'\n' || c == L'\t') {
            blank = !spoken.empty();
            continue;
        }
        if (blank)
            spoken += L' ';
        blank = false;
        spoken += c;
    }
    return spoken;
}

LabelAccessibleRef LabelAccessible::Create(HWND hwnd, LabelFacts facts,
                                           const OleaccFunctions& oleacc) noexcept {
    void* standard = nullptr;
    if (FAILED(oleacc.CreateStdAccessibleObject(hwnd, OBJID_CLIENT, kIidIAccessible, &standard)) || !standard)
        return nullptr;
    auto* object = new (std::nothrow)
        LabelAccessible(hwnd, std::move(facts), static_cast<IAccessible*>(standard), oleacc);
    // Until the constructor has run, the standard object's reference belongs to this function, so
    // a failed allocation must release it here.
    if (!object)
        static_cast<IAccessible*>(standard)->Release();
    return LabelAccessibleRef(object);
}

LabelAccessible::LabelAccessible(HWND hwnd, LabelFacts facts, IAccessible* standard,
                                 const OleaccFunctions& oleacc)
    : hwnd_(hwnd), facts_(std::move(facts)), standard_(standard), oleacc_(oleacc) {}

LabelAccessible::~LabelAccessible() {
    Disconnect();
}

// May run twice, once from the label and again from the destructor. The pointer is nulled before
// Release, so a call that comes back in during it already finds the object disconnected. Resetting
// facts_ also destroys the callbacks and whatever they captured.
void LabelAccessible::Disconnect() noexcept {
    if (standard_)
        std::exchange(standard_, nullptr)->Release();
    facts_ = {};
}

// The three accepted interfaces get the same pointer, which keeps COM's identity rule, and each
// success adds a reference that the client must release.
HRESULT LabelAccessible::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(riid, kIidIUnknown) || IsEqualGUID(riid, kIidIDispatch) ||
        IsEqualGUID(riid, kIidIAccessible)) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG LabelAccessible::AddRef() {
    return ++references_;
}

ULONG LabelAccessible::Release() {
    // The count starts at 1 for Create's caller. The result is kept in a local because references_
    // no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT LabelAccessible::GetTypeInfoCount(UINT* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT LabelAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT LabelAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT LabelAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// Disconnection is tested first, so it wins over a bad child. A label has no child elements: VT_I4
// with CHILDID_SELF (0) passes, while VT_I4 with 1 or a VT_EMPTY gives E_INVALIDARG.
HRESULT LabelAccessible::Check(const VARIANT& child) const {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    if (child.vt != VT_I4 || child.lVal != CHILDID_SELF)
        return E_INVALIDARG;
    return S_OK;
}

// The length is passed explicitly, so an empty text still yields a non-null BSTR, and null can
// only mean that the allocation failed. The client frees the string.
HRESULT LabelAccessible::Text(const std::wstring& text, BSTR* out) const {
    *out = oleacc_.SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT LabelAccessible::get_accName(VARIANT child, BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return Guarded([&] {
        const HRESULT checked = Check(child);
        // The name is asked for at each query, never cached. Check must come first, since after
        // Disconnect facts_.name is empty and calling it would throw.
        return FAILED(checked) ? checked : Text(facts_.name(), name);
    });
}

HRESULT LabelAccessible::get_accRole(VARIANT child, VARIANT* role) {
    if (!role)
        return E_POINTER;
    // Set before the checks, so a client that clears the VARIANT after a failure finds nothing to
    // free.
    role->vt = VT_EMPTY;
    const HRESULT checked = Check(child);
    if (FAILED(checked))
        return checked;
    SetLong(role, facts_.command ? ROLE_SYSTEM_LINK : ROLE_SYSTEM_STATICTEXT);
    return S_OK;
}

// Both windows are tested because disabling a top-level window leaves its children's own enabled
// flag set.
bool CommandReachable(HWND hwnd) {
    return IsWindowEnabled(hwnd) && IsWindowEnabled(GetAncestor(hwnd, GA_ROOT));
}

// Flags are built afresh from the window at each call. A visible, enabled link with the focus
// gives FOCUSABLE, LINKED and FOCUSED; once a modal box disables its top-level window and takes
// the focus, FOCUSED goes and UNAVAILABLE appears.
HRESULT LabelAccessible::get_accState(VARIANT child, VARIANT* state) {
    if (!state)
        return E_POINTER;
    state->vt = VT_EMPTY;
    const HRESULT checked = Check(child);
    if (FAILED(checked))
        return checked;
    LONG flags = 0;
    if (!IsWindowVisible(hwnd_))
        flags |= STATE_SYSTEM_INVISIBLE;
    if (facts_.command) {
        flags |= STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED;
        // GetFocus sees only the calling thread's focus, so this is right only on the label's
        // thread.
        if (GetFocus() == hwnd_)
            flags |= STATE_SYSTEM_FOCUSED;
        if (!CommandReachable(hwnd_))
            flags |= STATE_SYSTEM_UNAVAILABLE;
    } else {
        flags |= STATE_SYSTEM_READONLY;
    }
    SetLong(state, flags);
    return S_OK;
}

HRESULT LabelAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
    if (!action)
        return E_POINTER;
    *action = nullptr;
    const HRESULT checked = Check(child);
    if (FAILED(checked))
        return checked;
    // S_FALSE with a null string is a success code meaning "no default action", so FAILED() does
    // not catch it.
    if (!facts_.command)
        return S_FALSE;
    return Guarded([&] { return Text(kClickAction, action); });
}

HRESULT LabelAccessible::accDoDefaultAction(VARIANT child) {
    const HRESULT checked = Check(child);
    if (FAILED(checked))
        return checked;
    if (!facts_.command || !facts_.click)
        return DISP_E_MEMBERNOTFOUND;
    // Under a modal box or dialog the window is disabled, and a command the mouse cannot reach then must
    // not be reached this way either: the click would run inside the box's own loop.
    if (!CommandReachable(hwnd_))
        return E_FAIL;
    // The click itself runs later, from the window's messages: it may open a modal box, during which the
    // client, waiting for this answer, would hang.
    return Guarded([&] {
        facts_.click();
        return S_OK;
    });
}

HRESULT LabelAccessible::get_accValue(VARIANT child, BSTR* value) {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    const HRESULT checked = Check(child);
    return FAILED(checked) ? checked : S_FALSE;
}

HRESULT LabelAccessible::get_accChildCount(long* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    // There is no child argument to validate here, so standard_ is tested directly instead of
    // through Check.
    return standard_ ? S_OK : CO_E_OBJNOTCONNECTED;
}

HRESULT LabelAccessible::get_accChild(VARIANT, IDispatch** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return standard_ ? E_INVALIDARG : CO_E_OBJNOTCONNECTED;
}

// From here to accHitTest, arguments go to the system's object unchanged: Check is not applied,
// and the result for a null pointer or an odd child is that object's own.
HRESULT LabelAccessible::get_accParent(IDispatch** parent) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->get_accParent(parent);
}

HRESULT LabelAccessible::get_accDescription(VARIANT child, BSTR* description) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->get_accDescription(child, description);
}

HRESULT LabelAccessible::get_accHelp(VARIANT child, BSTR* help) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->get_accHelp(child, help);
}

HRESULT LabelAccessible::get_accHelpTopic(BSTR* file, VARIANT child, long* topic) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->get_accHelpTopic(file, child, topic);
}

HRESULT LabelAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->get_accKeyboardShortcut(child, shortcut);
}

HRESULT LabelAccessible::get_accFocus(VARIANT* focus) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->get_accFocus(focus);
}

HRESULT LabelAccessible::get_accSelection(VARIANT* selection) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->get_accSelection(selection);
}

HRESULT LabelAccessible::accSelect(long flags, VARIANT child) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->accSelect(flags, child);
}

HRESULT LabelAccessible::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->accLocation(left, top, width, height, child);
}

HRESULT LabelAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->accNavigate(direction, start, end);
}

HRESULT LabelAccessible::accHitTest(long x, long y, VARIANT* child) {
    if (!standard_)
        return CO_E_OBJNOTCONNECTED;
    return standard_->accHitTest(x, y, child);
}

// Refused whether connected or not: the name comes from facts_.name, so a client has nothing to
// overwrite.
HRESULT LabelAccessible::put_accName(VARIANT, BSTR) {
    return E_NOTIMPL;
}

HRESULT LabelAccessible::put_accValue(VARIANT, BSTR) {
    return E_NOTIMPL;
}
