/*
 * Checks which host strings count as loopback.
 */
#include "support/loopback.hpp"

#include <gtest/gtest.h>

namespace norvalesk::support {
namespace {

TEST(LoopbackHost, OnlyNamesOfThisMachineCount) {
    for (const char* host : {"localhost", "127.0.0.1", "127.255.0.9", "::1", "[::1]", "[0:0:0:0:0:0:0:1]"})
        EXPECT_TRUE(is_loopback_host(host)) << host;
    // Near misses: a loopback name as a mere prefix, text after the bracket and a hexadecimal
    // address are all refused.
    for (const char* host : {"", "[]", "10.0.0.1", "128.0.0.1", "::2", "[::ffff:127.0.0.1]x", "localhost.example.com",
                             "127.0.0.1.example.com", "LOCALHOST.evil", "0x7f000001"})
        EXPECT_FALSE(is_loopback_host(host)) << host;
}

} // namespace
} // namespace norvalesk::support
