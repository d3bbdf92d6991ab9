#include "update/file_write.h"

#include "win/win32_error.h"

void WriteAll(HANDLE target, std::string_view bytes) {
    const char* const context = "Impossible d'écrire le fichier téléchargé.";
    while (!bytes.empty()) {
        DWORD done = 0;
        if (!WriteFile(target, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr))
            ThrowLastError(context);
        // A success that wrote nothing sets no error code of its own.
        if (done == 0)
            throw Win32Error(context, ERROR_DISK_FULL);
        bytes.remove_prefix(done);
    }
}
