/*
 * Builds the string by plain concatenation, with the port written in decimal.
 */
#include "core/server_parameters.h"

std::string ServerParameters(const std::string& code, const std::string& host, int32_t port) {
    return " -id:" + code + " -autoreconnect -connect " + host + ":" + std::to_string(port) + " -run ";
}
