// The version file under Wine: GLOBAL/VERSION read and written by the program, checked against the system's
// profile functions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/utf.h"
#include "test_support.h"
#include "update/version_file.h"
#include "win/app_paths.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

using namespace std::string_literals; // "...\0..."s keeps its NULs

TEST(VersionFile, ReadsGlobalVersionOrEmpty) {
    struct Case {
        const char* name;
        const char* content; // null: no file
        const char* version;
    } cases[] = {
        {"missing file", nullptr, ""},
        {"no GLOBAL section", "[OTHER]\r\nVERSION=9\r\n", ""},
        {"GLOBAL without VERSION", "[GLOBAL]\r\nVERSIONS=9\r\nOTHER=1\r\n", ""},
        {"empty value", "[GLOBAL]\r\nVERSION=\r\n", ""},
        {"plain", "[GLOBAL]\r\nVERSION=2.0.1\r\n", "2.0.1"},
        {"lower-case section and key", "[global]\r\nversion=1.5b\r\n", "1.5b"},
        {"other sections around, case kept",
         "[A]\r\nVERSION=x\r\n[GLOBAL]\r\nKEY=1\r\nVERSION=Beta 3\r\n[B]\r\n", "Beta 3"},
        {"no final line break", "[GLOBAL]\nVERSION=7", "7"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("maint.ini");
        if (c.content)
            WriteFileBytes(path, c.content);
        EXPECT_EQ(ReadVersion(path), c.version) << c.name;
    }
}

// The program reads the file with its own reader: under Wine, whose profile functions take every encoding
// that the reader takes, both give the same value for files of every shape. (Windows' own functions lose
// a first-line header behind a UTF-8 mark: the reader is there so that the program does not.)
TEST(VersionFile, ReadsAsTheProfileFunctionsWhateverTheEncoding) {
    const auto utf16 = [](std::string_view ascii) {
        std::string out = "\xFF\xFE";
        for (const char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> entry; // nothing: no GLOBAL/VERSION key
    } cases[] = {
        {"CR LF", "[GLOBAL]\r\nVERSION=2.1\r\n", "2.1"},
        {"a UTF-8 mark", "\xEF\xBB\xBF[GLOBAL]\r\nVERSION=2.1\r\n", "2.1"},
        {"UTF-16 LE after its mark", utf16("[GLOBAL]\r\nVERSION=2.1\r\n"), "2.1"},
        {"LF alone", "[GLOBAL]\nVERSION=2.1\n", "2.1"},
        {"CR alone", "[GLOBAL]\rVERSION=2.1\r", "2.1"},
        {"blanks and quotes", "  [ Global ]  \r\n  version =  \"2.1\"  \r\n", "2.1"},
        {"a header without ] below", "[GLOBAL]\r\n[Notes\r\nVERSION=2.1\r\n", "2.1"},
        {"the key without =", "[GLOBAL]\r\nVERSION\r\n", ""},
        {"empty value", "[GLOBAL]\r\nVERSION=\r\n", ""},
        {"a NUL ends the value", "[GLOBAL]\r\nVERSION=2.1\0junk\r\n"s, "2.1"},
        {"a NUL before the closing quote", "[GLOBAL]\r\nVERSION=\"2.1\0junk\"\r\n"s, "\"2.1"},
        {"a web page", "<!DOCTYPE html>\n<html><body>404</body></html>\n", std::nullopt},
        {"the key in a second GLOBAL only", "[GLOBAL]\r\nA=1\r\n[GLOBAL]\r\nVERSION=2.1\r\n", std::nullopt},
        {"the GLOBAL header without ]", "[GLOBAL\r\nVERSION=2.1\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("maintUpd.ini");
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(ReadVersionEntry(path), c.entry);
        EXPECT_EQ(ReadVersion(path), c.entry.value_or(""));
        wchar_t buffer[2048];
        const DWORD n =
            GetPrivateProfileStringW(L"GLOBAL", L"VERSION", L"", buffer, 2048, Widen(path).c_str());
        EXPECT_EQ(Narrow(std::wstring_view(buffer, n)), c.entry.value_or("")) << "Wine's profile functions";
    }
}

TEST(VersionFile, AFileThatCannotBeReadIsAnErrorWithItsPath) {
    TempDir dir;
    const std::string missing = dir.File("maintUpd.ini");
    try {
        (void)ReadVersionEntry(missing);
        ADD_FAILURE() << "no error";
    } catch (const Win32Error& e) {
        EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(std::string(e.what()), "Impossible de lire " + missing + " " + SystemErrorText(e.Code()));
    }
    EXPECT_EQ(ReadVersion(missing), "");
}

TEST(VersionFile, ReadsAtMost2047Characters) {
    TempDir dir;
    WriteFileBytes(dir.File("maint.ini"), "[GLOBAL]\r\nVERSION=" + std::string(3000, 'v') + "\r\n");
    EXPECT_EQ(ReadVersion(dir.File("maint.ini")), std::string(2047, 'v'));
}

TEST(VersionFile, WriteCreatesTheFileOrKeepsEveryOtherLine) {
    TempDir dir;
    const std::string fresh = dir.File("maint.ini");
    WriteVersion(fresh, "3.0", PlainWait);
    EXPECT_EQ(ReadVersion(fresh), "3.0");

    const std::string existing = dir.File("maintUpd.ini");
    WriteFileBytes(existing, "[OTHER]\r\nA=1\r\n[GLOBAL]\r\nKEY=x\r\nVERSION=1.0\r\n[LAST]\r\nB=2\r\n");
    WriteVersion(existing, "1.1", PlainWait);
    EXPECT_EQ(ReadVersion(existing), "1.1");
    const std::string bytes = ReadFileBytes(existing);
    for (const char* kept : {"[OTHER]", "A=1", "KEY=x", "[LAST]", "B=2"})
        EXPECT_NE(bytes.find(kept), std::string::npos) << kept << " in\n" << bytes;
    EXPECT_EQ(bytes.find("1.0"), std::string::npos) << bytes;

    // Saved by Notepad with its UTF-8 mark: Windows' writer would miss the first line's section and add a
    // second one, which no reader takes. The mark goes; the section is written where it stands.
    const std::string marked = dir.File("marked.ini");
    WriteFileBytes(marked, "\xEF\xBB\xBF[GLOBAL]\r\nVERSION=1.0\r\n");
    WriteVersion(marked, "1.1", PlainWait);
    EXPECT_EQ(ReadFileBytes(marked), "[GLOBAL]\r\nVERSION=1.1\r\n");
}

// What the program writes, in a file of any encoding, Wine's profile functions read as the program does.
TEST(VersionFile, WrittenAsTheProfileFunctionsRead) {
    const auto utf16 = [](std::string_view ascii) {
        std::string out = "\xFF\xFE";
        for (const char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    const struct {
        const char* name;
        std::string bytes; // empty: no file
    } cases[] = {
        {"no file", ""},
        {"UTF-16 LE", utf16("[GLOBAL]\r\nVERSION=1.0\r\n")},
        {"UTF-16 LE without the section", utf16("[OTHER]\r\nA=1\r\n")},
        {"a UTF-8 mark", "\xEF\xBB\xBF[GLOBAL]\r\nNOTE=\xC3\xA9t\xC3\xA9\r\nVERSION=1.0\r\n"},
        {"Windows-1252", "[GLOBAL]\r\nNOTE=\xE9t\xE9\r\nVERSION=1.0\r\n"},
        {"the key in a second GLOBAL only", "[GLOBAL]\r\nA=1\r\n[GLOBAL]\r\nVERSION=1.0\r\n"},
        {"LF alone, no final break", "[GLOBAL]\nA=1"},
    };
    for (const auto& c : cases) {
        for (const char* version : {"2.1", "2.1 \xE2\x82\xAC"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + version);
            TempDir dir;
            const std::string path = dir.File("maint.ini");
            if (!c.bytes.empty())
                WriteFileBytes(path, c.bytes);
            WriteVersion(path, version, PlainWait);
            EXPECT_EQ(ReadVersion(path), version);
            wchar_t buffer[2048];
            const DWORD n =
                GetPrivateProfileStringW(L"GLOBAL", L"VERSION", L"", buffer, 2048, Widen(path).c_str());
            EXPECT_EQ(Narrow(std::wstring_view(buffer, n)), version) << "Wine's profile functions";
        }
    }
}

TEST(VersionFile, RefusedWriteRaisesWithThePathAndTheSystemsReason) {
    // (A read-only file is refused by the program itself: the tests run as root, whom Unix permissions
    // do not stop.)
    TempDir dir;
    const std::string aFolder = dir.File("maint.ini");
    ASSERT_TRUE(CreateDirectoryW(Widen(aFolder).c_str(), nullptr));
    const std::string readOnly = dir.File("readonly.ini");
    WriteFileBytes(readOnly, "[GLOBAL]\r\nVERSION=1\r\n");
    ASSERT_TRUE(SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        const char* name;
        std::string path;
        DWORD code; // 0: whichever the system gives
    } cases[] = {
        {"in a missing folder", dir.File("missing\\maint.ini"), ERROR_PATH_NOT_FOUND},
        {"a folder in its place", aFolder, 0},
        {"read-only", readOnly, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        try {
            WriteVersion(c.path, "2", PlainWait);
            ADD_FAILURE() << "no error: " << c.name;
        } catch (const Win32Error& e) {
            EXPECT_NE(e.Code(), 0u) << c.name;
            if (c.code) {
                EXPECT_EQ(e.Code(), c.code) << c.name;
            }
            EXPECT_EQ(std::string(e.what()),
                      "Impossible d'écrire dans " + c.path + " " + SystemErrorText(e.Code()))
                << c.name;
        }
        EXPECT_FALSE(FileExists(VersionTempPath(c.path))) << "its copy goes: " << c.name;
    }
    EXPECT_EQ(ReadVersion(readOnly), "1");
}

TEST(VersionFile, IsReplacedWholeThroughACopyThatDoesNotStay) {
    const TempDir dir;
    const std::string path = dir.File("maint.ini");
    WriteFileBytes(path, "[OTHER]\r\nKEY=kept\r\n[GLOBAL]\r\nVERSION=1.0\r\n");
    WriteVersion(path, "2.0", PlainWait);
    EXPECT_EQ(ReadVersion(path), "2.0");
    EXPECT_NE(ReadFileBytes(path).find("KEY=kept"), std::string::npos);
    EXPECT_FALSE(FileExists(VersionTempPath(path)));

    // A copy that a run cut short left behind is no obstacle.
    WriteFileBytes(VersionTempPath(path), "[GLOBAL]\r\nVERSION=half written");
    WriteVersion(path, "3.0", PlainWait);
    EXPECT_EQ(ReadVersion(path), "3.0");
    EXPECT_NE(ReadFileBytes(path).find("KEY=kept"), std::string::npos);
    EXPECT_FALSE(FileExists(VersionTempPath(path)));

    // A scanner that reads the file for a moment (without delete sharing) is waited out.
    {
        UniqueFile held(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        TestThread scanner([&held] {
            Sleep(1500);
            held.reset();
        });
        const ULONGLONG start = GetTickCount64();
        EXPECT_NO_THROW(WriteVersion(path, "3.1", PlainWait));
        scanner.Join();
        EXPECT_GE(GetTickCount64() - start, 1400u);
        EXPECT_EQ(ReadVersion(path), "3.1");
        EXPECT_FALSE(FileExists(VersionTempPath(path)));
        WriteVersion(path, "3.0", PlainWait);
    }

    // A file that cannot be replaced (held for good) keeps its content, and no copy stays.
    {
        UniqueFile held(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        try {
            WriteVersion(path, "4.0", PlainWait);
            ADD_FAILURE() << "the write went through";
        } catch (const Win32Error& e) {
            // The lock's reason, as the system gives it.
            EXPECT_NE(e.Code(), 0u);
            EXPECT_EQ(std::string(e.what()),
                      "Impossible d'écrire dans " + path + " " + SystemErrorText(e.Code()));
        }
    }
    EXPECT_EQ(ReadVersion(path), "3.0");
    EXPECT_FALSE(FileExists(VersionTempPath(path)));

    // A read-only file stays as it is, and its copy goes all the same.
    ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(WriteVersion(path, "5.0", PlainWait), AppError);
    SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadVersion(path), "3.0");
    EXPECT_FALSE(FileExists(VersionTempPath(path)));
}
