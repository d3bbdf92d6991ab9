// Libraries of Windows that the program loads itself, from the system directory by full path, when
// it first needs them.
//
// Windows takes a DLL that is not one of its Known DLLs from the program's own folder first. The
// program is often started from a downloads folder, where a web page may have left a file named like
// one of those DLLs; imported at load time, it would run before the program does. So the program
// imports at load time only DLLs that Windows always takes from itself, and loads the others here.
#pragma once
#include <windows.h>

#include <string>

// Keeps every later search for a DLL by bare name, by this program or by the libraries it loads, to the
// system directory. Where the system lacks that (Windows 7 without update KB2533623) it takes the
// current directory out of the search at least. Call first thing at start-up.
void RestrictDllSearchToSystemDirectory();

// A library loaded here stays loaded until the process ends: it is never freed, not even at exit. A
// thread the program cannot stop may still be inside it then (a name lookup, which no one can cancel,
// left running when the program is closed during an update check), and would crash the program on its
// way out were the library released under it.
class SystemDll {
public:
    // Loads `name` (a bare file name, "wintrust.dll") from the system directory, never from anywhere
    // else; its own dependencies come from there too. Throws Win32Error, in French, naming the
    // library and with the system's reason, when it cannot be loaded.
    explicit SystemDll(const char* name);

    // Loads `name` by its bare name, for a library that the program's manifest sends to the system's
    // side-by-side store (comctl32.dll, version 6): a full path would bypass that. The search for it never
    // reaches the program's folder once RestrictDllSearchToSystemDirectory has run. Throws as above.
    static SystemDll SideBySide(const char* name);

    // Points `function` at the library's export `name`. Throws Win32Error naming both, with the
    // system's reason, when the library lacks it.
    template <typename F> void Get(F& function, const char* name) const {
        function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(Address(name)));
    }

    HMODULE Handle() const { return module_; }
    const std::string& Name() const { return name_; }

    // A library as a loading call gave it: null with the system's reason, read at once, when it failed.
    struct Loaded {
        HMODULE module;
        DWORD error;
    };

private:
    SystemDll(const char* name, Loaded loaded);
    FARPROC Address(const char* name) const;

    std::string name_;
    HMODULE module_;
};
