#include "core/error_text.h"

std::string ErrorReportText(std::string message) {
    // Compared as unsigned bytes, as the single-byte original did: an accented last letter
    // (a UTF-8 continuation byte here) also sorts after ".".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}
