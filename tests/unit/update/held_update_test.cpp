// The downloaded executable held from its checks to its installation, on real files: what another
// program may and may not do to it meanwhile, and how it goes (into place, or deleted).
#include <gtest/gtest.h>

#include <windows.h>

#include "build_settings.h"
#include "core/update_file.h"
#include "core/update_lines.h"
#include "core/utf.h"
#include "core/version_number.h"
#include "test_support.h"
#include "update/download.h"
#include "update/held_update.h"
#include "update/install.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"

namespace {
// The name follows the directory without a separator of its own, so BuildDirectory has to end with
// one.
std::string Sample(const std::string& name) {
    return BuildDirectory() + "signing\\" + name;
}

// Another program that writes a byte over the start of the file (tests/helpers/hold.cpp): its exit
// code, 0 when it wrote, else the system's error.
DWORD WriteFromAnotherProgram(const std::string& path) {
    // Both paths are quoted so that a space in either does not split the arguments.
    std::wstring command =
        L"\"" + Widen(BuildDirectory() + "hold.exe") + L"\" write \"" + Widen(path) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // With no application name, the system takes the program from the first quoted part of the
    // command line. CreateProcessW may write into that buffer, hence a mutable string. The results
    // -1 and -2 keep a helper that did not start or did not finish from passing for a write (0) or
    // for a sharing violation.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return static_cast<DWORD>(-1);
    const UniqueHandle process(pi.hProcess);
    const UniqueHandle thread(pi.hThread);
    DWORD code = static_cast<DWORD>(-2);
    if (WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.get(), &code);
    return code;
}

// The same outside write is tried before the hold, after each check and after the installation, so
// a step that let go of the file even for a moment afterwards would show as a 0.
TEST(HeldUpdate, NoOtherProgramChangesTheFileBetweenItsChecksAndItsInstallation) {
    const TempDir dir;
    const std::string exe = dir.File("Telemaintenance.exe");
    const std::string path = dir.File("UpdMaint.par");
    WriteFileBytes(exe, "old program bytes");
    const std::string signedBytes = ReadFileBytes(Sample("signed.exe"));
    ASSERT_FALSE(signedBytes.empty());

    // Not held, the file is another program's to change.
    WriteFileBytes(path, signedBytes);
    // The control: the helper really can write here, so the refusals below come from the hold and
    // not from a helper that fails anyway.
    EXPECT_EQ(WriteFromAnotherProgram(path), 0u);
    // An executable starts with "MZ"; the helper's single byte turns that into "XZ".
    EXPECT_EQ(ReadFileBytes(path).substr(0, 2), "XZ");

    // The control spoiled the signature, so the signed bytes are put back, and before Open, since
    // nobody else can write afterwards.
    WriteFileBytes(path, signedBytes);
    HeldUpdate update(PlainWait);
    // A Failure tests false when the step succeeded, so ASSERT_FALSE here means that the file is
    // held.
    ASSERT_FALSE(update.Open(path));
    EXPECT_EQ(update.Path(), path);
    EXPECT_FALSE(AuthenticityFailure(update, ReadFileBytes(Sample("vendor_cert.pem"))));
    EXPECT_EQ(WriteFromAnotherProgram(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(VersionFailure(update, TELEMAINT_PAYLOAD_VERSION));
    EXPECT_EQ(WriteFromAnotherProgram(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Nor can it be renamed away or deleted, so that another file takes its name.
    EXPECT_FALSE(MoveFileExW(Widen(path).c_str(), Widen(dir.File("away.par")).c_str(), 0));
    // Read straight after the refused call, before another system call can replace the code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(Widen(path).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // It may be read (a scanner).
    EXPECT_TRUE(ReadFileBytes(path) == signedBytes);

    // The installation moves the held file over the old program without ending the hold: Path now
    // gives the program's own name, and writers are refused there too.
    EXPECT_FALSE(InstallExecutable(exe, update, PlainWait));
    EXPECT_EQ(update.Path(), exe);
    EXPECT_EQ(WriteFromAnotherProgram(exe), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(ReadFileBytes(exe) == signedBytes);
    EXPECT_FALSE(FileExists(path));
}

TEST(HeldUpdate, APassingLockIsWaitedOutALastingOneEndsInALine) {
    const TempDir dir;
    const std::string path = dir.File("UpdMaint.par");
    WriteFileBytes(path, "downloaded bytes");
    // A scanner reading the fresh file, as scanners do, without delete sharing.
    UniqueFile scanner(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(scanner);
    // The lock goes after 1.5 seconds, while Open is still trying on the main thread. The thread
    // uses the scanner by reference, so it must be joined before the test touches that variable
    // again.
    TestThread passes([&scanner] {
        Sleep(1500);
        scanner.reset();
    });
    ULONGLONG start = GetTickCount64();
    {
        // This hold must end with the block: the scanner opened next does not share deletion.
        HeldUpdate update(PlainWait);
        const Failure failure = update.Open(path);
        passes.Join();
        EXPECT_FALSE(failure) << failure->detail;
        // The margin of 100 ms under the 1500 covers the clock being read just after the thread
        // started, and its coarse ticks.
        EXPECT_GE(GetTickCount64() - start, 1400u);
    }
    // A hold that ends without Discard leaves the file in place.
    EXPECT_EQ(ReadFileBytes(path), "downloaded bytes");

    scanner.reset(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(scanner);
    start = GetTickCount64();
    // This time nobody releases the scanner, so Open has to give up by itself, between 4 and 8
    // seconds later.
    HeldUpdate update(PlainWait);
    const Failure failure = update.Open(path);
    const ULONGLONG elapsed = GetTickCount64() - start;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->line, update_line::kNotHeld);
    const std::string story =
        "Mise à jour impossible : le fichier téléchargé \"" + path + "\" ne peut être ouvert. ";
    // A search limited to position 0: the detail must begin with the story.
    EXPECT_EQ(failure->detail.rfind(story, 0), 0u) << failure->detail;
    EXPECT_GT(failure->detail.size(), story.size()) << "the system's reason follows";
    EXPECT_GE(elapsed, 4000u);
    EXPECT_LT(elapsed, 8000u);
    // Null and INVALID_HANDLE_VALUE both count as holding nothing.
    EXPECT_FALSE(update.Handle() && update.Handle() != INVALID_HANDLE_VALUE);
}

TEST(HeldUpdate, DiscardDeletesItEvenUnderAReader) {
    const TempDir dir;
    const std::string path = dir.File("UpdMaint.par");
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader sharing its deletion" : "alone");
        // Written anew on each pass, as the pass before deleted it.
        WriteFileBytes(path, "refused bytes");
        HeldUpdate update(PlainWait);
        ASSERT_FALSE(update.Open(path));
        UniqueFile scanner;
        if (reader) {
            scanner.reset(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(scanner);
        }
        update.Discard();
        // A deleted file's name may last until its final handle closes, so the reader goes before
        // the check.
        scanner.reset();
        EXPECT_FALSE(FileExists(path));
    }
}

// The version and the original file name as Windows itself reads them from the file's version resource
// (version.dll): the string table that its translation names.
struct WindowsVersion {
    // Empty when the file has no readable version resource.
    std::optional<VersionNumber> version;
    std::string originalFilename;
    friend bool operator==(const WindowsVersion&, const WindowsVersion&) = default;
};
WindowsVersion WindowsFileVersion(const std::string& path) {
    const std::wstring wide = Widen(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0)
        return {};
    // The pointers that VerQueryValueW gives point into this buffer, which must outlive them.
    std::vector<char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed)
        return {};
    // Each half packs two numbers: 0x00020001 and 0x00030004 read as 2.1.3.4.
    WindowsVersion read{VersionNumber{{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                       HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)}},
                        ""};
    const WORD* translation = nullptr;
    UINT translationSize = 0;
    // The size is in bytes: 4 make one pair, a language and a code page. Only the first pair is
    // used; without one, the version is returned with an empty name.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(const_cast<WORD**>(&translation)), &translationSize) ||
        translationSize < 4)
        return read;
    wchar_t key[64];
    // Language 0x040c with code page 0x04b0 gives \StringFileInfo\040c04b0\OriginalFilename, 41
    // characters, well within the buffer.
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\OriginalFilename", translation[0], translation[1]);
    const wchar_t* name = nullptr;
    UINT nameSize = 0;
    if (VerQueryValueW(info.data(), key, reinterpret_cast<void**>(const_cast<wchar_t**>(&name)), &nameSize) &&
        name)
        read.originalFilename = Narrow(name);
    return read;
}

// Each file is read twice, by Windows and by HeldUpdate, and both must match the same expected
// row.
TEST(HeldUpdate, ReadsTheVersionResourceAsWindowsDoes) {
    const std::optional<VersionNumber> payload = ParseVersionNumber(TELEMAINT_PAYLOAD_VERSION);
    const struct {
        std::string file;
        WindowsVersion expected;
    } cases[] = {
        {Sample("signed.exe"), {payload, kProgramOriginalFilename}},
        {Sample("other_program.exe"), {payload, "Caisse.exe"}},
        {Sample("unversioned.exe"), {}},
        // The program's own resources/app.rc names it as every update must.
        {BuildDirectory() + "Telemaintenance.exe",
         {ParseVersionNumber(build_settings::kVersion), kProgramOriginalFilename}},
        {BuildDirectory() + "hold.exe", {}},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(FileExists(c.file));
        EXPECT_EQ(WindowsFileVersion(c.file), c.expected);
        // Held copies: the samples stay as they are.
        const std::string copy = dir.File("copy.exe");
        ASSERT_TRUE(CopyFileTo(c.file, copy));
        HeldUpdate update(PlainWait);
        ASSERT_FALSE(update.Open(copy));
        const VersionResource read = update.VersionInfo();
        // A fault becomes an empty optional, to compare with Windows finding no version;
        // fileVersion counts only without a fault.
        EXPECT_EQ(read.fault == VersionResourceFault::None ? std::optional(read.fileVersion) : std::nullopt,
                  c.expected.version);
        EXPECT_EQ(read.originalFilename, c.expected.originalFilename);
        // Deletes the copy, whose name the next pass uses again.
        update.Discard();
    }
    // An empty download holds no version.
    WriteFileBytes(dir.File("empty.par"), "");
    HeldUpdate empty(PlainWait);
    // An empty file can be held like any other; the lack shows only when its version is read.
    ASSERT_FALSE(empty.Open(dir.File("empty.par")));
    EXPECT_NE(empty.VersionInfo().fault, VersionResourceFault::None);
    const Failure failure = VersionFailure(empty, "2.1");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->line, update_line::kNoneInFile);
}
} // namespace
