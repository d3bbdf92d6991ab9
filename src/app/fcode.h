// The code chooser dialog "Choix Code": proposes a random four-digit maintenance code, draws another
// on "Code", confirms with "Valider".
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/window.h"
#include "win/unique_handle.h"

class Tf_code : public Window {
public:
    // Fills `size` bytes at `buffer` with random ones; gives a negative NTSTATUS on failure, as the
    // system's source does.
    using RandomBytes = std::function<long(void* buffer, unsigned long size)>;

    // Created hidden, owned by `owner`; FormCreate runs here, so a first code is drawn already.
    // Codes come from `random`, the system's cryptographic source when empty.
    // Throws Win32Error when the window cannot be created, NtStatusError when no random code can be drawn
    // (both with the system's reason); no window is left behind then.
    explicit Tf_code(HWND owner, RandomBytes random = {});
    ~Tf_code() override;

    // Runs the dialog modally until it is closed (by "Valider", the close box, the system menu or Alt+F4).
    // The owner is disabled meanwhile. A WM_QUIT received during the run ends it (and is posted again).
    void ShowModal();
    // Ends the modal run and hides the dialog. The window stays, with the code it shows, until the object
    // goes: the code is read after the run.
    void Hide();

    bool Validated() const { return FValidated; }
    std::string CodeText() const; // the text of ed_code

    void FormCreate();
    void DrawCode();
    void bt_1Click();
    void btValiderClick();

private:
    void OnCreate() override;
    LRESULT OnCommand(WORD id, WORD code) override;
    LRESULT OnClose() override;
    void OnNcDestroy() override;
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void CreateControls();
    void PaintCode(const DRAWITEMSTRUCT& item);
    void EndModal() { modalEnded_ = true; }

    uint32_t Random32() const;

    HWND owner_ = nullptr;
    RandomBytes random_;
    HWND ed_code = nullptr;
    HWND btValider = nullptr;
    UniqueFont dialogFont_, buttonFont_, codeFont_;
    bool FValidated = false;
    bool modalEnded_ = true;
};

// Caption of the dialog, for tests that answer it.
inline constexpr wchar_t kCodeDialogCaption[] = L"Choix Code";
// Control identifiers, for tests that click the buttons (clear of IDOK and IDCANCEL, which Enter and Esc
// would otherwise send).
inline constexpr int kValiderButtonId = 101;
inline constexpr int kCodeButtonId = 102;
inline constexpr int kCodeLabelId = 103;
