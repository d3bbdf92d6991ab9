// PLACEHOLDER until the HTTP client lands: lets the program link.
#include "update/http_client.h"

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;
void HttpClient::Get(const std::string&, HANDLE) { throw HttpError(501, "not implemented"); }
