// Writing a download into its file, against files and pipes that take all, some or none of it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/utf.h"
#include "test_support.h"
#include "update/file_write.h"
#include "win/unique_handle.h"
#include "win/win32_error.h"

namespace {

TEST(WriteAll, EveryByteReachesTheFile) {
    const TempDir dir;
    const std::string path = dir.File("download.bin");
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    {
        const UniqueFile file(
            CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
        WriteAll(file.get(), bytes.substr(0, 1000));
        WriteAll(file.get(), "");
        WriteAll(file.get(), bytes.substr(1000));
    }
    EXPECT_TRUE(ReadFileBytes(path) == bytes);
}

// What a full disk does under Wine: the write comes back TRUE with nothing written and no error code
// of its own; here a pipe that nobody reads, in non-blocking mode, does the same. Whatever error an
// earlier call left (a socket's "would block" on the transfer's thread), it is a full disk.
TEST(WriteAll, AWriteThatTakesNothingIsAFullDisk) {
    const std::wstring name = L"\\\\.\\pipe\\telemaint-full-" + std::to_wstring(GetCurrentProcessId());
    const UniqueFile reader(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                             1, 16, 16, 0, nullptr));
    ASSERT_TRUE(reader);
    const UniqueFile full(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(full);
    DWORD mode = PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(full.get(), &mode, nullptr, nullptr));
    for (const DWORD stale : {DWORD{0}, DWORD{WSAEWOULDBLOCK}, DWORD{ERROR_IO_PENDING}}) {
        SCOPED_TRACE(stale);
        SetLastError(stale);
        try {
            WriteAll(full.get(), std::string(1 << 20, 'x'));
            ADD_FAILURE() << "the write went through";
        } catch (const Win32Error& e) {
            EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_DISK_FULL)) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("Impossible d'écrire le fichier téléchargé. ", 0), 0u)
                << e.what();
        }
    }
}

TEST(WriteAll, AFailedWriteCarriesItsOwnReason) {
    const TempDir dir;
    const std::string path = dir.File("read-only.bin");
    WriteFileBytes(path, "kept");
    {
        // Opened for reading only: the system refuses the write with its own code.
        const UniqueFile file(
            CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        SetLastError(WSAEWOULDBLOCK);
        try {
            WriteAll(file.get(), "bytes");
            ADD_FAILURE() << "the write went through";
        } catch (const Win32Error& e) {
            EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << e.what();
        }
    }
    EXPECT_EQ(ReadFileBytes(path), "kept");
}

} // namespace
