/*
 * Pins the exact text ServerParameters builds from an id, a host and a port, outer spaces
 * included.
 */
#include <gtest/gtest.h>

#include "core/server_parameters.h"

TEST(ServerParameters, ExactBytesForTheSupportServer) {
    EXPECT_EQ(ServerParameters("4711", "support.example", 5500),
              " -id:4711 -autoreconnect -connect support.example:5500 -run ");
    EXPECT_EQ(ServerParameters("1000", "127.0.0.1", 5500),
              " -id:1000 -autoreconnect -connect 127.0.0.1:5500 -run ");
}
