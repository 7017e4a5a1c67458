#pragma once
// Job tests run like the engine's (own settings, secrets, home and project folder) against a
// fake speech server that the ElevenLabs base points at, with a short wait between polls.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "base/secret_store.h"
#include "dubbing/engine/engine_fixture.h"
#include "dubbing/engine/jobs/elevenlabs_client.h"
#include "dubbing/pipeline/speech_requests.h"
#include "support/fake_speech_server.h"

namespace zv::testing {

inline constexpr const char* kElevenKey = "xi-test-key-0001";

class JobsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ::setenv("ZORVELLA_ELEVENLABS_BASE", server.baseURL().c_str(), 1);
        DubbingEngine::overridePollInterval(std::chrono::milliseconds(1));
        DubPipeline::overrideRequestTimeouts(std::nullopt);
        setElevenKey(kElevenKey);
    }
    void TearDown() override
    {
        ::unsetenv("ZORVELLA_ELEVENLABS_BASE");
        DubbingEngine::overridePollInterval(std::nullopt);
        EngineTest::TearDown();
    }

    void setElevenKey(const std::string& key) const
    {
        if (key.empty()) ASSERT_TRUE(SecretStore::shared().remove("zorvella.elevenLabsKey"));
        else ASSERT_TRUE(SecretStore::shared().write("zorvella.elevenLabsKey", key));
    }

    FakeSpeechServer server;
};

}  // namespace zv::testing
