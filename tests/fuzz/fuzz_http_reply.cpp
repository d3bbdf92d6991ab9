// fuzz options: -max_len=8192
// Feeds the reply parser arbitrary bytes in arbitrary chunks, as a hostile or broken server would send
// them, and checks what it promises: the body it hands back lies within the bytes given, never exceeds a
// declared length, a head past the cap is refused, and a head it takes has a token before each colon.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/http_protocol.h"
#include "core/update_lines.h"

namespace {
bool IsTokenByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Read again here, line by line up to the empty one: each header line of a head the parser took names a
// field by a token, right up to its colon.
void CheckFieldNames(std::string_view input) {
    size_t at = input.find('\n'); // past the status line
    while (at != std::string_view::npos) {
        const size_t end = input.find('\n', at + 1);
        std::string_view line = input.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            return;
        const std::string_view name = line.substr(0, line.find(':'));
        if (name.empty() || name.size() == line.size() || !std::all_of(name.begin(), name.end(), IsTokenByte))
            std::abort();
        at = end;
    }
    std::abort(); // a head is complete only at its empty line
}
} // namespace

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
        CheckFieldNames(input);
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
