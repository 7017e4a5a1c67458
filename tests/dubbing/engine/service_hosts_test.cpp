/*
 * Checks how serviceBaseURL picks a service's base from its environment variable. An unset or
 * blank variable falls back to the public default, an accepted value is trimmed of blanks and a
 * trailing slash, and a refused value gives an error that names the variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "dubbing/engine/service_hosts.h"

namespace zv::DubbingEngine {
namespace {

TEST(ServiceHosts, PublicHostsUnlessASafeOverrideIsSet)
{
    const char* variable = serviceBaseVariable(SpeechService::openAI);
    EXPECT_STREQ(variable, "ZORVELLA_OPENAI_BASE");
    ::unsetenv(variable);
    EXPECT_EQ(serviceBaseURL(SpeechService::openAI), "https://api.openai.com");
    EXPECT_EQ(serviceBaseURL(SpeechService::elevenLabs), defaultServiceBase(SpeechService::elevenLabs));

    // A plain-http loopback address is accepted, an https host is trimmed, and blanks fall back to
    // the default.
    const std::pair<const char*, const char*> accepted[] = {
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {" https://eu.example.com/ \n", "https://eu.example.com"},
        {"   ", "https://api.openai.com"},
    };
    for (const auto& [value, base] : accepted) {
        ::setenv(variable, value, 1);
        EXPECT_EQ(serviceBaseURL(SpeechService::openAI), base) << value;
    }
    // Refused values: plain http to a non-loopback host, no scheme at all, and another scheme.
    for (const char* refused : {"http://eu.example.com", "api.example.com", "ftp://127.0.0.1"}) {
        ::setenv(variable, refused, 1);
        auto base = serviceBaseURL(SpeechService::openAI);
        ASSERT_FALSE(base) << refused;
        // The message names the variable, so the user can see which setting to correct.
        EXPECT_NE(base.error().description.find(variable), std::string::npos);
    }
    ::unsetenv(variable);
}

}  // namespace
}  // namespace zv::DubbingEngine
