// The manifest built into the program, read back from Telemaintenance.exe as Windows reads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/utf.h"
#include "test_support.h"

namespace {

std::string ManifestOf(const std::wstring& exe) {
    const HMODULE module =
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return {};
    std::string text;
    if (const HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        const HGLOBAL data = LoadResource(module, info);
        if (const void* bytes = data ? LockResource(data) : nullptr)
            text.assign(static_cast<const char*>(bytes), SizeofResource(module, info));
    }
    FreeLibrary(module);
    return text;
}

} // namespace

TEST(AppManifest, AsksForSharpTextOnScaledDisplaysAndStillLoads) {
    const std::wstring exe = Widen(BuildDirectory() + "Telemaintenance.exe");
    const std::string manifest = ManifestOf(exe);
    ASSERT_FALSE(manifest.empty()) << "no manifest in " << Narrow(exe);

    // Inside <application><windowsSettings>, in the namespace that Windows 10 1703 reads it from.
    const size_t settings = manifest.find("<windowsSettings>");
    const size_t scaling = manifest.find(
        "<gdiScaling xmlns=\"http://schemas.microsoft.com/SMI/2017/WindowsSettings\">true</gdiScaling>");
    const size_t settingsEnd = manifest.find("</windowsSettings>");
    ASSERT_NE(scaling, std::string::npos) << manifest;
    EXPECT_LT(settings, scaling);
    EXPECT_LT(scaling, settingsEnd);
    EXPECT_LT(manifest.rfind("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">", settings),
              std::string::npos);

    // The system still makes an activation context of it: a manifest it refuses would stop the start.
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = exe.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    const HANDLE made = CreateActCtxW(&context);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << GetLastError();
    if (made != INVALID_HANDLE_VALUE)
        ReleaseActCtx(made);
}
