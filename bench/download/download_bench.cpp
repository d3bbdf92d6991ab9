// Times the program's own HTTP client fetching one address into a file, several times in one process
// (so that Wine's start-up is not counted). Prints one line per run and then "median_seconds <s>".
//   download_bench.exe URL TARGET_FILE RUNS
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "build_settings.h"
#include "core/utf.h"
#include "update/http_client.h"
#include "win/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: download_bench URL TARGET_FILE RUNS\n");
        return 2;
    }
    const std::string url = Narrow(argv[1]);
    const int runs = std::max(1, _wtoi(argv[3]));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    HttpClient client(PlainWait);
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        UniqueFile file(
            CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            std::fprintf(stderr, "cannot create the target file\n");
            return 1;
        }
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        try {
            client.Get(url, file.get(), build_settings::kMaxUpdateBytes);
        } catch (const HttpError& e) {
            std::fprintf(stderr, "transfer failed: %d %s\n", e.Status(), e.Reason().c_str());
            return 1;
        }
        QueryPerformanceCounter(&end);
        LARGE_INTEGER size;
        GetFileSizeEx(file.get(), &size);
        const double s =
            static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
        seconds.push_back(s);
        std::printf("run %d: %lld bytes in %.3f s\n", i + 1, static_cast<long long>(size.QuadPart), s);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median_seconds %.4f\n", seconds[seconds.size() / 2]);
    return 0;
}
