#include "update/held_update.h"

#include <cstring>
#include <span>
#include <vector>

#include "core/pe_version.h"
#include "core/update_lines.h"
#include "core/utf.h"
#include "update/lock_retry.h"
#include "win/win32_error.h"

namespace {
// The name a rename through a handle takes: a full path in the system's own form (\??\C:\..., or
// \??\UNC\server\share\...), since a Windows path is not understood there.
std::wstring SystemPath(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))
        return L"\\??\\" + path.substr(4);
    if (path.starts_with(L"\\\\"))
        return L"\\??\\UNC\\" + path.substr(2);
    return L"\\??\\" + path;
}
} // namespace

Failure HeldUpdate::Open(const std::string& path) {
    const std::wstring widePath = Widen(path);
    // Write access too, for the flush that writes the rename through; not shared, so no one else writes.
    // Delete is not shared either: no other program can rename the checked file away and put another in
    // its place.
    const StepResult result = RetryWhileLocked(
        [&] {
            file_.reset(CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            return static_cast<bool>(file_);
        },
        wait_);
    if (result.end == StepEnd::Done) {
        path_ = path;
        return std::nullopt;
    }
    const std::string account = Win32ErrorText(
        "Mise à jour impossible : le fichier téléchargé \"" + path + "\" ne peut être ouvert.", result.error);
    // Whatever holds it has been waited on already: one try.
    DeleteFileW(widePath.c_str());
    return FailureText{result.end == StepEnd::Quitting ? update_line::kInterrupted : update_line::kNotHeld,
                       account};
}

VersionResource HeldUpdate::VersionInfo() const {
    const std::string context = "Impossible de lire le fichier téléchargé \"" + path_ + "\".";
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.get(), &size))
        ThrowLastError(context);
    if (size.QuadPart == 0) // a mapping of nothing cannot be made
        return ReadVersionResource({});
    const UniqueHandle mapping(CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping)
        ThrowLastError(context);
    const UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view)
        ThrowLastError(context);
    return ReadVersionResource(
        std::span(static_cast<const uint8_t*>(view.get()), static_cast<size_t>(size.QuadPart)));
}

DWORD HeldUpdate::MoveTo(const std::string& target) {
    const std::wstring name = SystemPath(Widen(target));
    const size_t nameBytes = name.size() * sizeof(wchar_t);
    // FILE_RENAME_INFO ends in the name; the buffer is of 8-byte units for the structure's alignment.
    const size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t);
    std::vector<uint64_t> buffer((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, name.data(), nameBytes);
    if (!SetFileInformationByHandle(file_.get(), FileRenameInfo, info, static_cast<DWORD>(bytes)))
        return GetLastError();
    // As MoveFileEx's write-through does: the rename, in the file system's journal, reaches the disk with
    // the file's flush. The file is in place whether or not the flush succeeds.
    FlushFileBuffers(file_.get());
    path_ = target;
    return ERROR_SUCCESS;
}

void HeldUpdate::Discard() {
    if (!file_)
        return;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked =
        SetFileInformationByHandle(file_.get(), FileDispositionInfo, &disposition, sizeof disposition);
    file_.reset(); // deleted now, or as soon as a reader that shared its deletion lets it go
    if (!marked)
        DeleteWhileLocked(Widen(path_), wait_);
}
