// What the update tests share: the web server's folders (nginx on TELEMAINT_HTTP_PORT, the raw server of
// tests/fixtures/http_fixture.py on the next port), the signed samples, and an application directory.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "build_settings.h"
#include "core/http_protocol.h"
#include "core/utf.h"
#include "test_support.h"
#include "update/version_file.h"

inline constexpr char kInstalledExe[] = "old program bytes";
// The file version of the signed samples (tests/helpers/update_payload.rc).
inline constexpr char kPayloadVersion[] = TELEMAINT_PAYLOAD_VERSION;

inline std::string Announcing(const std::string& version) {
    return "[GLOBAL]\r\nVERSION=" + version + "\r\n";
}

// nginx's port: the one CTest names, which is the port of the update address the tests were built with
// (TELEMAINT_UPDATE_BASE_URL), and that port when the tests run without CTest.
inline int Port() {
    if (const char* port = std::getenv("TELEMAINT_HTTP_PORT"))
        return std::atoi(port);
    return ParseUrl(build_settings::kUpdateBaseUrl).value().port;
}
// An address of the raw server: /endless/..., /drip/..., /silent/...
inline std::string RawServerUrl(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(Port() + 1) + path;
}
inline std::string Sample(const std::string& name) {
    return BuildDirectory() + "signing\\" + name;
}

// A new folder of the web server's own, published as http://127.0.0.1:PORT/update_test/<n>/maint/.
// Wine reuses process ids, and the folders of earlier tests stay: a name already taken is passed over,
// so that no test finds the files another one published.
class Published {
public:
    Published() {
        static int counter = 0;
        const std::string dir = BuildDirectory() + "nginx\\www\\";
        CreateDirectoryW(Widen(dir + "update_test\\").c_str(), nullptr);
        std::string name;
        for (;;) {
            name = "update_test\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
            if (CreateDirectoryW(Widen(dir + name + "\\").c_str(), nullptr))
                break;
            if (GetLastError() != ERROR_ALREADY_EXISTS)
                throw std::runtime_error("cannot create " + dir + name);
        }
        if (!CreateDirectoryW(Widen(dir + name + "\\maint\\").c_str(), nullptr))
            throw std::runtime_error("cannot create " + dir + name + "\\maint");
        dir_ = dir + name + "\\maint\\";
        url_ = "http://127.0.0.1:" + std::to_string(Port()) + "/" + name + "/maint/";
        for (char& c : url_)
            if (c == '\\')
                c = '/';
    }
    void VersionFile(const std::string& content) const { WriteFileBytes(dir_ + "maint.ini", content); }
    // Throws when the sample cannot be published.
    void Executable(const std::string& sample) const {
        if (!CopyFileTo(Sample(sample), dir_ + "UpdMaint.par"))
            throw std::runtime_error("cannot publish " + sample);
    }
    const std::string& Url() const { return url_; }

private:
    std::string dir_;
    std::string url_;
};

// An application directory with a program and an installed version, in a folder of that name when one
// is given.
struct App {
    TempDir dir;
    std::string root;
    explicit App(const std::string& version, const std::string& folder = "") : root(dir.Path()) {
        if (!folder.empty()) {
            root += folder + "\\";
            if (!CreateDirectoryW(Widen(root).c_str(), nullptr))
                throw std::runtime_error("cannot create " + root);
        }
        WriteFileBytes(File("Telemaintenance.exe"), kInstalledExe);
        WriteVersion(File("maint.ini"), version, PlainWait);
    }
    std::string File(const std::string& name) const { return root + name; }
    std::string Exe() const { return ReadFileBytes(File("Telemaintenance.exe")); }
    std::string Version() const { return ReadVersion(File("maint.ini")); }
};
