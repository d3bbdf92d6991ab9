#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/http_protocol.h"
#include "core/update_lines.h"

namespace {

TEST(HttpUrl, SplitsSchemeHostPortAndPath) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        {"http://updates.example/maint/maint.ini", "http", "updates.example", 80, "/maint/maint.ini"},
        {"http://127.0.0.1:18080/maint/UpdMaint.par", "http", "127.0.0.1", 18080, "/maint/UpdMaint.par"},
        {"http://h", "http", "h", 80, "/"},
        {"http://h:8080", "http", "h", 8080, "/"},
        {"http://h/a?b=/c&d", "http", "h", 80, "/a?b=/c&d"},
        {"http://h?x=1", "http", "h", 80, "/?x=1"},
        {"HTTPS://h/x", "https", "h", 80, "/x"},
        {"ftp://h:21/f", "ftp", "h", 21, "/f"},
        // A scheme's letters, digits and + - . after its first letter.
        {"svn+s2.x-y://h/f", "svn+s2.x-y", "h", 80, "/f"},
        // The fragment is never sent, wherever it starts; an "@" in the path is no user information.
        {"http://h/a?b=1#part", "http", "h", 80, "/a?b=1"},
        {"http://h#part/x", "http", "h", 80, "/"},
        {"http://h:81#x", "http", "h", 81, "/"},
        {"http://h/a@b", "http", "h", 80, "/a@b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = ParseUrl(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
    }
    const std::pair<const char*, UrlFault> bad[] = {
        {"", UrlFault::NoScheme},
        {"updates.example/maint/", UrlFault::NoScheme},
        {"://h/", UrlFault::NoScheme},
        {"1http://h/", UrlFault::NoScheme},
        {"ht_p://h/", UrlFault::NoScheme},
        {"ht\x80p://h/", UrlFault::NoScheme},
        {"http://", UrlFault::NoHost},
        {"http://:80/", UrlFault::NoHost},
        {"http://h:/x", UrlFault::BadPort},
        {"http://h:0/", UrlFault::BadPort},
        {"http://h:65536/", UrlFault::BadPort},
        {"http://h:8x/", UrlFault::BadPort},
        // user information would go into the Host line, whatever its password holds
        {"http://user@h/", UrlFault::UserInfo},
        {"http://u:p@h:8080/x", UrlFault::UserInfo},
        {"http://u:p@h/x", UrlFault::UserInfo},
        {"http://@h/", UrlFault::UserInfo},
        {"http://h@/", UrlFault::UserInfo},
        {"http://ev il/", UrlFault::HostByte},
        // a path that would break the request line
        {"http://h/a b", UrlFault::PathByte},
        {"http://h/x\r\nHost: evil", UrlFault::PathByte},
        {"http://h/\x7f", UrlFault::PathByte},
        {"http://h/caf\xc3\xa9", UrlFault::PathByte},
    };
    for (const auto& [url, expected] : bad) {
        SCOPED_TRACE(url);
        UrlFault fault = UrlFault::None;
        EXPECT_FALSE(ParseUrl(url, fault));
        EXPECT_EQ(fault, expected);
        EXPECT_FALSE(ParseUrl(url));
    }
    UrlFault fault = UrlFault::BadPort;
    EXPECT_TRUE(ParseUrl("http://h:81/x", fault));
    EXPECT_EQ(fault, UrlFault::None);
}

TEST(HttpRequest, IsExactlyTheFiveLines) {
    const std::string common = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                               "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n";
    EXPECT_EQ(BuildRequest(*ParseUrl("http://updates.example/maint/maint.ini")),
              "GET /maint/maint.ini HTTP/1.0\r\n" + common + "Host: updates.example\r\n\r\n");
    EXPECT_EQ(BuildRequest(*ParseUrl("http://127.0.0.1:18080/maint/UpdMaint.par?v=2")),
              "GET /maint/UpdMaint.par?v=2 HTTP/1.0\r\n" + common + "Host: 127.0.0.1:18080\r\n\r\n");
    // Port 80 named explicitly is still the default one.
    EXPECT_EQ(BuildRequest(*ParseUrl("http://h:80")), "GET / HTTP/1.0\r\n" + common + "Host: h\r\n\r\n");
}

TEST(HttpLocation, ResolvesAgainstTheCurrentAddress) {
    const HttpUrl current = *ParseUrl("http://h:8080/maint/sub/file.ini?q=/x");
    const std::pair<const char*, const char*> cases[] = {
        {"http://other/a", "http://other/a"},
        {"HTTPS://other/a", "HTTPS://other/a"},
        {"//other:81/a", "http://other:81/a"},
        {"/root.ini", "http://h:8080/root.ini"},
        {"next.ini", "http://h:8080/maint/sub/next.ini"},
        {"../up.ini", "http://h:8080/maint/sub/../up.ini"},
        {"?r=1", "http://h:8080/maint/sub/file.ini?r=1"},
        {"a:b/c", "a:b/c"},                         // another scheme: left for the client to refuse
        {"a1:b", "a1:b"},                           // a digit after a scheme's first letter
        {"a_1:b", "http://h:8080/maint/sub/a_1:b"}, // "_" is no scheme's: a relative path
        {"x/a:b", "http://h:8080/maint/sub/x/a:b"}, // a colon after a slash belongs to a path
        {"next.ini#top", "http://h:8080/maint/sub/next.ini"},
        {"/a?b#c d", "http://h:8080/a?b"},
        {"#top", "http://h:8080/maint/sub/file.ini?q=/x"}, // the current document itself
    };
    for (const auto& [location, expected] : cases) {
        SCOPED_TRACE(location);
        EXPECT_EQ(ResolveLocation(current, location), expected);
    }
    EXPECT_FALSE(ResolveLocation(current, ""));
    EXPECT_EQ(ResolveLocation(*ParseUrl("http://h"), "x"), "http://h/x");
}

TEST(HttpLocation, CannotWriteIntoTheNextRequest) {
    const HttpUrl current = *ParseUrl("http://h/maint/maint.ini");
    const std::pair<const char*, const char*> cases[] = {
        {"/x\rEvil: 1", "http://h/x%0DEvil:%201"},
        {"/x\r\nHost: evil", "http://h/x%0D%0AHost:%20evil"},
        {"/a b\tc\x7F", "http://h/a%20b%09c%7F"},
        {"/caf\xC3\xA9?q=\x01", "http://h/caf%C3%A9?q=%01"},
        {"rel ative", "http://h/maint/rel%20ative"},
        {"http://other/p q", "http://other/p%20q"},
        {"/already%20encoded", "http://h/already%20encoded"},
    };
    for (const auto& [location, expected] : cases) {
        SCOPED_TRACE(location);
        const auto resolved = ResolveLocation(current, location);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(*resolved, expected);
        const std::string request = BuildRequest(*ParseUrl(*resolved));
        const std::string requestLine = request.substr(0, request.find("\r\n"));
        EXPECT_EQ(std::count(requestLine.begin(), requestLine.end(), ' '), 2) << requestLine;
        EXPECT_EQ(std::count(request.begin(), request.end(), '\r'), 5) << request;
    }
    // A host that would write into the Host line is no address at all.
    for (const char* location :
         {"http://ev il/x", "http://evil\r\nX: 1/x", "//h\x01st/x", "http://h\xC3\xA9/"}) {
        SCOPED_TRACE(location);
        const auto resolved = ResolveLocation(current, location);
        ASSERT_TRUE(resolved);
        EXPECT_FALSE(ParseUrl(*resolved));
    }
}

// Feeds a reply in chunks of every size from 1 up, so that no boundary is special.
struct Parsed {
    HttpReplyParser parser;
    std::string body;
};
std::vector<Parsed> ParseInChunks(const std::string& reply, bool close) {
    std::vector<Parsed> out;
    for (size_t chunk = 1; chunk <= reply.size() + 1; ++chunk) {
        Parsed p;
        for (size_t i = 0; i < reply.size(); i += chunk)
            p.body += p.parser.Feed(std::string_view(reply).substr(i, chunk));
        if (close)
            p.parser.Finish();
        out.push_back(std::move(p));
    }
    return out;
}

TEST(HttpReply, ParsesStatusHeadersAndBodyWhateverTheChunks) {
    const std::string reply = "HTTP/1.1 301 Moved Permanently\r\nServer: x\r\nlocation:  /maint/b.ini \r\n"
                              "CONTENT-LENGTH: 5\r\n\r\nhello, and bytes beyond the length";
    for (Parsed& p : ParseInChunks(reply, false)) {
        ASSERT_TRUE(p.parser.Complete()) << p.parser.FailureReason();
        EXPECT_EQ(p.parser.Status(), 301);
        EXPECT_EQ(p.parser.Reason(), "Moved Permanently");
        EXPECT_EQ(p.parser.Location(), "/maint/b.ini");
        EXPECT_EQ(p.parser.ContentLength(), 5u);
        EXPECT_EQ(p.body, "hello");
    }
    // No length: the body runs to the close; bare LF line ends and a missing reason are taken.
    for (Parsed& p : ParseInChunks(std::string("HTTP/1.0 200\nA: b\n\n\r\n\0body\n", 27), true)) {
        ASSERT_TRUE(p.parser.Complete());
        EXPECT_EQ(p.parser.Status(), 200);
        EXPECT_EQ(p.parser.Reason(), "");
        EXPECT_FALSE(p.parser.Location());
        EXPECT_EQ(p.body, std::string("\r\n\0body\n", 8));
    }
    // Every digit of the status counts, the middle one too. Older French servers word their reason in
    // Windows-1252; UTF-8 ones are kept as sent.
    const struct {
        const char* line;
        int status;
        const char* reason;
    } statuses[] = {
        {"HTTP/1.0 404 Non trouv\xE9\r\n\r\n", 404, "Non trouv\xC3\xA9"},
        {"HTTP/1.0 404 Non trouv\xC3\xA9\r\n\r\n", 404, "Non trouv\xC3\xA9"},
        {"HTTP/1.0 500 \311chec\r\n\r\n", 500, "\303\211chec"}, // "Échec" (octal: "\xC9c" is one escape)
        {"HTTP/1.1 410 Gone\r\n\r\n", 410, "Gone"},
        {"HTTP/1.1 416 Range Not Satisfiable\r\n\r\n", 416, "Range Not Satisfiable"},
        {"HTTP/1.1 429 Too Many Requests\r\n\r\n", 429, "Too Many Requests"},
        {"HTTP/1.0 199 x\r\n\r\n", 199, "x"},
        {"HTTP/1.0 999\r\n\r\n", 999, ""},
    };
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.line);
        HttpReplyParser parser;
        parser.Feed(c.line);
        ASSERT_TRUE(parser.HeadComplete()) << parser.FailureReason();
        EXPECT_EQ(parser.Status(), c.status);
        EXPECT_EQ(parser.Reason(), c.reason);
    }
}

TEST(HttpReply, FailuresAreReported) {
    using namespace std::string_literals;
    struct Case {
        std::string reply;
        const char* reason;
        const char* body = ""; // handed out as it came, before the failure showed
    };
    const Case cases[] = {
        {"", http_reason::kNoReply},
        {"HTTP/1.0 200 OK", http_reason::kTruncated},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n", http_reason::kTruncated},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n123456789", http_reason::kTruncated, "123456789"},
        // 2^32 + 3: not 3 where size_t has 32 bits, as in the product
        {"HTTP/1.0 200 OK\r\nContent-Length: 4294967299\r\n\r\nabc", http_reason::kTruncated, "abc"},
        {"<html>hello</html>\r\n", http_reason::kBadStatusLine},
        {"HTTP/1.0 20 OK\r\n", http_reason::kBadStatusLine},
        {"HTTP/1.0 2000 OK\r\n", http_reason::kBadStatusLine},
        // One byte among the three that is no digit, in each place (':' and '/' border the digits).
        {"HTTP/1.0 20x OK\r\n", http_reason::kBadStatusLine},
        {"HTTP/1.0 1:0 OK\r\n", http_reason::kBadStatusLine},
        {"HTTP/1.0 /00 OK\r\n", http_reason::kBadStatusLine},
        {"HTTP/1.0 200 OK\r\nno colon here\r\n\r\n", http_reason::kBadHeader},
        {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", http_reason::kBadLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", http_reason::kBadLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", http_reason::kBadLength},
        // A body in chunks would be written with its chunk sizes; no coding is taken, whatever its name.
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         http_reason::kTransferEncoding},
        {"HTTP/1.1 200 OK\r\ntransfer-encoding:identity\r\nContent-Length: 2\r\n\r\nok",
         http_reason::kTransferEncoding},
        {"HTTP/1.1 302 Found\r\nTransfer-Encoding: gzip, chunked\r\nLocation: /x\r\n\r\n",
         http_reason::kTransferEncoding},
        // A folded line, whatever it continues.
        {"HTTP/1.0 200 OK\r\nX-Note: a\r\n b\r\n\r\nbody", http_reason::kFoldedHeader},
        {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\t5\r\n\r\nbody", http_reason::kFoldedHeader},
        // A CR that ends no line: one reader sees a line end there, another reads on.
        {"HTTP/1.0 200 OK\rContent-Length: 3\r\n\r\nabc", http_reason::kBareCr},
        {"HTTP/1.0 200 OK\r\nX-Note: a\rContent-Length: 3\r\n\r\nabc", http_reason::kBareCr},
        {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\r\n\r\nabc", http_reason::kBareCr},
        {"HTTP/1.0 200 OK\r\n\r\r\nabc", http_reason::kBareCr},
        // A NUL anywhere in the head: one reader ends the text there, another reads on.
        {"HTTP/1.0 200 O\0K\r\n\r\n"s, http_reason::kNulByte},
        {"HTTP/1.0 200 OK\r\nX-Note: a\0b\r\n\r\n"s, http_reason::kNulByte},
        {"HTTP/1.0 200 OK\r\nX\0Y: a\r\n\r\n"s, http_reason::kNulByte},
        {"HTTP/1.0 302 Found\r\nLocation: /a\0/b\r\n\r\n"s, http_reason::kNulByte},
        // Two addresses to follow: each reader picks its own.
        {"HTTP/1.0 302 Found\r\nLocation: /a\r\nLocation: /b\r\n\r\n", http_reason::kTwoLocations},
        {"HTTP/1.0 302 Found\r\nLocation: /a\r\nlocation:\r\n\r\n", http_reason::kTwoLocations},
        {"HTTP/1.0 302 Found\r\nLocation:\r\nLOCATION: /a\r\n\r\n", http_reason::kTwoLocations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        for (Parsed& p : ParseInChunks(c.reply, true)) {
            EXPECT_TRUE(p.parser.Failed());
            EXPECT_EQ(p.parser.FailureReason(), c.reason);
            EXPECT_EQ(p.body, c.body);
        }
    }
    // The same address twice is one address.
    for (Parsed& p : ParseInChunks("HTTP/1.0 302 Found\r\nLocation: /a\r\nLocation:  /a \r\n\r\n", true)) {
        EXPECT_TRUE(p.parser.Complete()) << p.parser.FailureReason();
        EXPECT_EQ(p.parser.Location(), "/a");
    }
    // A body of exactly the declared length, and an empty one, are complete, before the close too.
    for (const bool close : {true, false}) {
        for (Parsed& p : ParseInChunks("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", close))
            EXPECT_TRUE(p.parser.Complete()) << close;
    }
    HttpReplyParser empty;
    empty.Feed("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nextra");
    EXPECT_TRUE(empty.Complete());
}

// A field name is a token up to the colon: anything else could be read as another field by whatever lies
// between the server and us, and a "Transfer-Encoding : chunked" body would be written with its chunks.
TEST(HttpReply, AFieldNameThatIsNoTokenMakesTheReplyInvalid) {
    const std::string lines[] = {
        "Transfer-Encoding : chunked",
        "Content-Length : 2",
        "Content-Length\t: 2",
        "Location  : /x",
        ": 2",
        "X Note: a",
        "X\x01Y: a",
        "X\x7FY: a",
        "Caf\xC3\xA9: a",
        "X(1): a",
        "X\"Y: a",
        "X/Y: a",
        "X[1]: a",
        "X=Y: a",
        "X@Y: a",
        "X,Y: a",
        "X;Y: a",
        "X?Y: a",
        "X{Y}: a",
        "X\\Y: a",
    };
    for (const std::string& line : lines) {
        const std::string reply = "HTTP/1.1 200 OK\r\n" + line + "\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
        SCOPED_TRACE(reply);
        for (Parsed& p : ParseInChunks(reply, true)) {
            EXPECT_TRUE(p.parser.Failed());
            EXPECT_EQ(p.parser.FailureReason(), http_reason::kBadHeader);
            EXPECT_EQ(p.body, "");
        }
    }
    // Every mark a token may hold, and a value with blanks and tabs around it.
    for (Parsed& p : ParseInChunks("HTTP/1.0 200 OK\r\n!#$%&'*+-.^_`|~09azAZ: a b\r\n"
                                   "Content-Length:\t 2 \t\r\n\r\nokay",
                                   true)) {
        EXPECT_TRUE(p.parser.Complete()) << p.parser.FailureReason();
        EXPECT_EQ(p.body, "ok");
    }
}

TEST(HttpReply, HeadIsCappedButTheBodyIsNot) {
    const std::string status = "HTTP/1.0 200 OK\r\n";
    const std::string end = "\r\n";
    // A head of exactly the cap passes; one byte more fails, whether in one long line or many.
    const std::string filler(HttpReplyParser::kMaxHeadBytes - status.size() - end.size() - 4, 'x');
    HttpReplyParser atCap;
    atCap.Feed(status + "X: " + filler + "\n" + end);
    EXPECT_TRUE(atCap.HeadComplete());

    HttpReplyParser overCap;
    overCap.Feed(status + "X: " + filler + "\r\n" + end);
    EXPECT_TRUE(overCap.Failed());
    EXPECT_EQ(overCap.FailureReason(), http_reason::kHeadTooLong);

    HttpReplyParser manyLines;
    manyLines.Feed(status);
    for (int i = 0; i < 20000 && !manyLines.Failed(); ++i)
        manyLines.Feed("A: b\r\n");
    EXPECT_EQ(manyLines.FailureReason(), http_reason::kHeadTooLong);

    HttpReplyParser big;
    big.Feed(status + end);
    const std::string block(1 << 20, 'z');
    uint64_t total = 0;
    for (int i = 0; i < 8; ++i)
        total += big.Feed(block).size();
    big.Finish();
    EXPECT_TRUE(big.Complete());
    EXPECT_EQ(total, 8u << 20);
}

} // namespace
