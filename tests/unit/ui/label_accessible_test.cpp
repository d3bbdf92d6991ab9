// What a screen reader meets in a label, asked in the label's own process under Wine: the object's answers,
// its end with the label, the library loaded only when asked, and the announcements of a changed text.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "test_support.h"
#include "ui/label.h"
#include "ui/label_accessible.h"
#include "ui/window_layout.h"
#include "win/system_libraries.h"

namespace {

// Questions a label's accessible object through its COM methods, as a screen reader would, and
// checks the answers, the clicks and the announcements. Some tests build the object directly from
// a LabelFacts, which supplies the name and the click; others go through a real Label and its
// WM_GETOBJECT message. The test that the library is loaded late depends on running before
// anything else in the process has asked for an object. Once an object is disconnected, it answers
// each question about the label with CO_E_OBJNOTCONNECTED.
VARIANT Child(LONG id) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Takes over the string: it is copied and then freed, so the caller must not use it again. A null
// string, as left by a question without an answer, gives an empty text.
std::wstring Taken(BSTR text) {
    std::wstring out = text ? std::wstring(text) : std::wstring();
    // Freed by the library that made it, as a client would.
    if (text) {
        // GetModuleHandleW only finds a library that is already in the process and adds no
        // reference to it, so there is nothing to give back.
        const HMODULE oleaut32 = GetModuleHandleW(L"oleaut32.dll");
        using Free = void(WINAPI*)(BSTR);
        // The detour through void (*)() avoids the GCC warning about casting between unlike
        // function types.
        reinterpret_cast<Free>(reinterpret_cast<void (*)()>(GetProcAddress(oleaut32, "SysFreeString")))(text);
    }
    return out;
}

// Declared ahead of the labels in the tests, so it is destroyed after them; the other way round,
// DestroyWindow would take the labels' windows away while their Label objects still lived.
struct Parent {
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ~Parent() { DestroyWindow(hwnd); }
};

} // namespace

TEST(LabelAccessible, SpokenTextJoinsTheLinesBySingleBlanks) {
    // The second case has a blank, a carriage return and a line feed in a row, which become one
    // blank. White space at either end is dropped, so a text made only of it becomes empty.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"Activer la\r\nTélémaintenance", L"Activer la Télémaintenance"},
        {L"Désactiver la \r\nTélémaintenance", L"Désactiver la Télémaintenance"},
        {L"Version : ", L"Version :"},
        {L"  Code : 1234\r\n", L"Code : 1234"},
        {L"", L""},
        {L" \r\n ", L""},
    };
    for (const auto& [text, spoken] : cases)
        EXPECT_EQ(SpokenText(text), spoken);
}

// First of the file: nothing before has asked for the library in this process.
TEST(LabelAccessible, TheLibraryIsLoadedOnlyWhenAClientAsks) {
    // A precondition, not a result: had the library been there already, the checks below would
    // prove nothing.
    ASSERT_EQ(GetModuleHandleW(L"oleacc.dll"), nullptr) << "loaded before the test";
    const Parent parent;
    Label label;
    label.Create(parent.hwnd, Place(0, 0, 100, 20), "Quitter", LabelStyle{}, nullptr, [] {});
    label.SetText("Quitter ici");
    EXPECT_EQ(GetModuleHandleW(L"oleacc.dll"), nullptr) << "made and changed, no client yet";
    // A positive result is the system's reference to an accessible object; zero means that none
    // was offered.
    EXPECT_GT(SendMessageW(label.Handle(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), 0);
    EXPECT_NE(GetModuleHandleW(L"oleacc.dll"), nullptr);
    EXPECT_EQ(SendMessageW(label.Handle(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_WINDOW)), 0)
        << "the window's frame is the system's to answer";
}

TEST(LabelAccessible, ACommandIsALinkThatClicksAndATextIsStaticText) {
    const Parent parent;
    // Counted across both rounds of the loop, with the command first, so that a click by the plain
    // text would show up as a second one.
    int clicks = 0;
    for (const bool command : {true, false}) {
        SCOPED_TRACE(command ? "command" : "text");
        LabelFacts facts{
            .command = command, .name = [] { return std::wstring(L"Quitter"); }, .click = [&] { ++clicks; }};
        const LabelAccessibleRef object = LabelAccessible::Create(parent.hwnd, std::move(facts), Oleacc());
        ASSERT_TRUE(object);
        VARIANT role{}, state{};
        BSTR name = nullptr, action = nullptr;
        EXPECT_EQ(object->get_accRole(Child(CHILDID_SELF), &role), S_OK);
        EXPECT_EQ(role.lVal, command ? ROLE_SYSTEM_LINK : ROLE_SYSTEM_STATICTEXT);
        EXPECT_EQ(object->get_accName(Child(CHILDID_SELF), &name), S_OK);
        EXPECT_EQ(Taken(name), L"Quitter");
        EXPECT_EQ(object->get_accState(Child(CHILDID_SELF), &state), S_OK);
        // Only the command can take the focus and is marked as a link. The masks leave other state
        // bits out of the comparison.
        EXPECT_EQ((state.lVal & STATE_SYSTEM_FOCUSABLE) != 0, command);
        EXPECT_EQ((state.lVal & STATE_SYSTEM_LINKED) != 0, command);
        // S_FALSE is still a success code in COM: the question is valid, but a plain text has no
        // action and its string stays null.
        EXPECT_EQ(object->get_accDefaultAction(Child(CHILDID_SELF), &action), command ? S_OK : S_FALSE);
        EXPECT_EQ(Taken(action), command ? L"Cliquer" : L"");
        EXPECT_EQ(object->accDoDefaultAction(Child(CHILDID_SELF)), command ? S_OK : DISP_E_MEMBERNOTFOUND);
        // In the first round the click has run by the time accDoDefaultAction returns, with no
        // message loop involved. In the second the count stays at 1, because the text refused the
        // action.
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(object->get_accRole(Child(1), &role), E_INVALIDARG) << "a label has no children";
    }
}

// A modal box or dialog disables the window it stands over: the mouse cannot click its commands, and
// neither can a screen reader, nor a click it asked for just before the box opened.
TEST(LabelAccessible, ACommandUnderAModalBoxTakesNoClickFromAScreenReader) {
    const Parent parent;
    int clicks = 0;
    Label label;
    label.Create(parent.hwnd, Place(0, 0, 100, 20), "Activer", LabelStyle{}, nullptr, [&] { ++clicks; });
    // The label's own object, as a client gets it.
    ASSERT_GT(SendMessageW(label.Handle(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), 0);
    using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    // Looked up by name, since the library is loaded only on demand. The WM_GETOBJECT message just
    // sent has brought it in, so GetModuleHandleW finds it here.
    const auto fromWindow = reinterpret_cast<FromWindow>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"oleacc.dll"), "AccessibleObjectFromWindow")));
    ASSERT_TRUE(fromWindow);
    IAccessible* object = nullptr;
    ASSERT_EQ(fromWindow(label.Handle(), static_cast<DWORD>(OBJID_CLIENT), kIidIAccessible,
                         reinterpret_cast<void**>(&object)),
              S_OK);
    // Empties this thread's queue and returns without waiting, which lets the test decide when a
    // posted click is delivered.
    const auto runMessages = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    };

    // S_OK says only that the click was accepted. It waits in the queue, and the window is
    // disabled before runMessages delivers it, so the label has to check again on arrival.
    EXPECT_EQ(object->accDoDefaultAction(Child(CHILDID_SELF)), S_OK); // arrives once the box is open
    EnableWindow(parent.hwnd, FALSE);
    EXPECT_EQ(object->accDoDefaultAction(Child(CHILDID_SELF)), E_FAIL);
    VARIANT state{};
    EXPECT_EQ(object->get_accState(Child(CHILDID_SELF), &state), S_OK);
    // The client can see beforehand that the command is out of reach, without trying the click.
    EXPECT_NE(state.lVal & STATE_SYSTEM_UNAVAILABLE, 0);
    runMessages();
    EXPECT_EQ(clicks, 0) << "a click reached a command under a modal box";

    EnableWindow(parent.hwnd, TRUE);
    // The same object works again once the parent is enabled. The total of 1 also shows that the
    // two earlier clicks were dropped rather than kept for later.
    EXPECT_EQ(object->accDoDefaultAction(Child(CHILDID_SELF)), S_OK);
    runMessages();
    EXPECT_EQ(clicks, 1);
    // Gives back the reference that AccessibleObjectFromWindow handed out.
    object->Release();
}

TEST(LabelAccessible, NoExceptionReachesTheClient) {
    const Parent parent;
    // The name function fails as it would when memory runs out. A C++ exception must not cross a
    // COM call, so the object has to turn it into an error code.
    LabelFacts facts{
        .command = true, .name = []() -> std::wstring { throw std::bad_alloc(); }, .click = [] {}};
    const LabelAccessibleRef object = LabelAccessible::Create(parent.hwnd, std::move(facts), Oleacc());
    ASSERT_TRUE(object);
    BSTR name = nullptr;
    EXPECT_EQ(object->get_accName(Child(CHILDID_SELF), &name), E_OUTOFMEMORY);
    // On failure the out parameter must stay null, or a client might free a string that was never
    // made.
    EXPECT_EQ(name, nullptr);
}

// Where the label is, its parent and its neighbours come from the system's object for its window, for as
// long as the label lives; once it has gone, every question is answered CO_E_OBJNOTCONNECTED.
TEST(LabelAccessible, TheSystemAnswersForThePlaceUntilTheLabelGoes) {
    const Parent parent;
    Label label;
    label.Create(parent.hwnd, Place(20, 30, 100, 20), "Quitter", LabelStyle{}, nullptr, [] {});
    LabelFacts facts{.command = true, .name = [] { return std::wstring(L"Quitter"); }, .click = [] {}};
    // Built by hand on the label's window and separate from the object the Label gives out itself,
    // so the test can call Disconnect on it.
    const LabelAccessibleRef object = LabelAccessible::Create(label.Handle(), std::move(facts), Oleacc());
    ASSERT_TRUE(object);

    IUnknown* asked = nullptr;
    constexpr GUID kIidIDispatch{
        0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    EXPECT_EQ(object->QueryInterface(kIidIDispatch, reinterpret_cast<void**>(&asked)), S_OK);
    // A successful QueryInterface adds a reference, which has to be released.
    asked->Release();
    EXPECT_EQ(object->QueryInterface(GUID{}, reinterpret_cast<void**>(&asked)), E_NOINTERFACE);
    // Starts at 1 so that the expected 0 must have been written by the call; the child count
    // further down starts at -1 for the same reason.
    UINT types = 1;
    EXPECT_EQ(object->GetTypeInfoCount(&types), S_OK);
    EXPECT_EQ(types, 0U);

    RECT r;
    GetWindowRect(label.Handle(), &r);
    long left = 0, top = 0, width = 0, height = 0;
    EXPECT_EQ(object->accLocation(&left, &top, &width, &height, Child(CHILDID_SELF)), S_OK);
    // accLocation gives a width and a height where GetWindowRect gives the right and bottom edges,
    // so the edges are turned into sizes before comparing.
    EXPECT_EQ((std::vector<long>{left, top, width, height}),
              (std::vector<long>{r.left, r.top, r.right - r.left, r.bottom - r.top}));
    IDispatch* above = nullptr;
    EXPECT_EQ(object->get_accParent(&above), S_OK);
    ASSERT_TRUE(above);
    above->Release();
    long children = -1;
    EXPECT_EQ(object->get_accChildCount(&children), S_OK);
    EXPECT_EQ(children, 0);

    VARIANT v{};
    BSTR text = nullptr;
    IDispatch* dispatch = nullptr;
    // Each question is kept as a function so that the same list can be asked twice, before and
    // after Disconnect. The functions share the out variables above, whose contents do not matter
    // here; only the returned code is checked.
    const std::pair<const char*, std::function<HRESULT()>> questions[] = {
        {"role", [&] { return object->get_accRole(Child(CHILDID_SELF), &v); }},
        {"state", [&] { return object->get_accState(Child(CHILDID_SELF), &v); }},
        {"name", [&] { return object->get_accName(Child(CHILDID_SELF), &text); }},
        {"action", [&] { return object->get_accDefaultAction(Child(CHILDID_SELF), &text); }},
        {"click", [&] { return object->accDoDefaultAction(Child(CHILDID_SELF)); }},
        {"value", [&] { return object->get_accValue(Child(CHILDID_SELF), &text); }},
        {"children", [&] { return object->get_accChildCount(&children); }},
        {"child", [&] { return object->get_accChild(Child(1), &dispatch); }},
        {"parent", [&] { return object->get_accParent(&dispatch); }},
        {"description", [&] { return object->get_accDescription(Child(CHILDID_SELF), &text); }},
        {"help", [&] { return object->get_accHelp(Child(CHILDID_SELF), &text); }},
        {"help topic", [&] { return object->get_accHelpTopic(&text, Child(CHILDID_SELF), &children); }},
        {"shortcut", [&] { return object->get_accKeyboardShortcut(Child(CHILDID_SELF), &text); }},
        {"focus", [&] { return object->get_accFocus(&v); }},
        {"selection", [&] { return object->get_accSelection(&v); }},
        {"select", [&] { return object->accSelect(SELFLAG_TAKEFOCUS, Child(CHILDID_SELF)); }},
        {"location", [&] { return object->accLocation(&left, &top, &width, &height, Child(CHILDID_SELF)); }},
        {"navigate", [&] { return object->accNavigate(NAVDIR_NEXT, Child(CHILDID_SELF), &v); }},
        {"hit-test", [&] { return object->accHitTest(left, top, &v); }},
    };
    // Any other code will do at this point, including refusals such as an action or value the
    // label does not have. What matters is that CO_E_OBJNOTCONNECTED is kept for the time after
    // the label.
    for (const auto& [what, ask] : questions)
        EXPECT_NE(ask(), CO_E_OBJNOTCONNECTED) << what << " while the label lives";
    // No type information and nothing to change: clients call IAccessible directly.
    ITypeInfo* info = nullptr;
    EXPECT_EQ(object->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(object->GetIDsOfNames(kIidIDispatch, nullptr, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(object->Invoke(0, kIidIDispatch, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(object->put_accName(Child(CHILDID_SELF), nullptr), E_NOTIMPL);
    EXPECT_EQ(object->put_accValue(Child(CHILDID_SELF), nullptr), E_NOTIMPL);

    // The label's window still exists here, so the answers that follow come from the object's own
    // record of being cut off, not from calls failing on a dead window.
    object->Disconnect();
    for (const auto& [what, ask] : questions)
        EXPECT_EQ(ask(), CO_E_OBJNOTCONNECTED) << what;
}

namespace {

// The name changes announced in this process, as a screen reader's hook would get them.
std::vector<HWND>& Announced() {
    // Shared by the hook procedure and the test, since a hook procedure is a plain function that
    // cannot carry a pointer to the test's data.
    static std::vector<HWND> announced;
    return announced;
}

// Keeps only changes to the client area as a whole; an event for another part, such as the
// window's frame, is left out of the count.
void CALLBACK OnNameChange(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF)
        Announced().push_back(hwnd);
}

} // namespace

TEST(LabelAccessible, AChangedTextIsAnnouncedOnlyByALabelThatAnnouncesAndOnlyWhenItChanged) {
    const Parent parent;
    Label said, quiet;
    said.Create(parent.hwnd, Place(0, 0, 100, 20), "", LabelStyle{.announceChanges = true});
    quiet.Create(parent.hwnd, Place(0, 30, 100, 20), "", LabelStyle{});
    // Limited to this process and to the one event. Out of context means that the events are
    // queued and reach the procedure later through this thread's message handling, not during
    // SetText.
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                               OnNameChange, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    // Starts the count from nothing, after both labels have been made.
    Announced().clear();
    said.SetText("Code : 1234");
    // The same text again is no change and must stay silent, and so must the quiet label. Emptying
    // the text does count, which makes two announcements, both from the first label.
    said.SetText("Code : 1234");
    quiet.SetText("1'10'' / 118'50''");
    said.SetText("");
    // The events arrive after SetText has returned, so they are given up to two seconds before the
    // hook is removed.
    WaitUntil([] { return Announced().size() >= 2; }, std::chrono::seconds(2));
    UnhookWinEvent(hook);
    EXPECT_EQ(Announced(), (std::vector<HWND>{said.Handle(), said.Handle()}));
}
