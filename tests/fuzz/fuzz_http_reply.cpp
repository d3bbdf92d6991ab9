// fuzz options: -max_len=8192
// Feeds the reply parser arbitrary bytes in arbitrary chunks, as a hostile or broken server would send
// them, and checks what it promises: the body it hands back lies within the bytes given, never exceeds a
// declared length, and a head past the cap is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/http_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the chunk size, so that every split of the input gets tried.
    const size_t chunk = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    HttpReplyParser parser;
    uint64_t body = 0;
    for (size_t i = 0; i < input.size(); i += chunk) {
        const std::string_view piece = input.substr(i, chunk);
        const std::string_view out = parser.Feed(piece);
        if (!out.empty() &&
            (out.data() < piece.data() || out.data() + out.size() > piece.data() + piece.size()))
            std::abort();
        body += out.size();
    }
    parser.Finish();
    if (parser.ContentLength() && body > *parser.ContentLength())
        std::abort();
    if (parser.Complete() && parser.ContentLength() && body != *parser.ContentLength())
        std::abort();
    if (parser.Failed() == parser.FailureReason().empty())
        std::abort();
    if (input.size() <= HttpReplyParser::kMaxHeadBytes && parser.FailureReason() == http_reason::kHeadTooLong)
        std::abort();
    if (parser.HeadComplete()) {
        const auto location = parser.Location();
        if (location) {
            const auto base = ParseUrl("http://h:81/a/b?c");
            if (!base)
                std::abort();
            (void)ResolveLocation(*base, *location);
            (void)ParseUrl(*location);
        }
    }
    return 0;
}
