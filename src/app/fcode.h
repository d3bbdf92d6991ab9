// The code chooser dialog "Choix Code": proposes a random four-digit maintenance code, draws another
// on "Code", confirms with "Valider".
#pragma once
#include <windows.h>

#include <string>

class Tf_code {
public:
    // Created hidden, owned by `owner`; FormCreate runs here, so a first code is drawn already.
    explicit Tf_code(HWND owner);
    ~Tf_code();
    Tf_code(const Tf_code&) = delete;
    Tf_code& operator=(const Tf_code&) = delete;

    // Runs the dialog modally until it is closed (by "Valider", the close box, the system menu or Alt+F4).
    void ShowModal();
    void Close();

    bool Validated() const { return FValidated; }
    std::string CodeText() const; // the text of ed_code
    HWND Handle() const { return hwnd_; }

    void FormCreate();
    void DrawCode();
    void bt_1Click();
    void btValiderClick();

private:
    HWND owner_ = nullptr;
    HWND hwnd_ = nullptr;
    bool FValidated = false;
};

// Caption of the dialog, for tests that answer it.
inline constexpr wchar_t kCodeDialogCaption[] = L"Choix Code";
