#pragma once
// Pipeline tests run like the engine's (own settings, secrets, home and project folder)
// and, where a service is needed, against a fake speech server that both the direct
// OpenAI base and, when a test sets it, the relay base point at.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "dubbing/engine/engine_fixture.h"
#include "dubbing/pipeline/speech_requests.h"
#include "support/fake_speech_server.h"

namespace zv::testing {

inline constexpr const char* kTestKey = "sk-test-0123456789";

class PipelineTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ::setenv("ZORVELLA_OPENAI_BASE", server.baseURL().c_str(), 1);
        server.addOpenAIRoutes();
        DubPipeline::overrideRequestTimeouts(std::nullopt);
    }
    void TearDown() override
    {
        ::unsetenv("ZORVELLA_OPENAI_BASE");
        DubPipeline::overrideRequestTimeouts(std::nullopt);
        EngineTest::TearDown();
    }

    void setKey(const std::string& key) const
    {
        if (key.empty()) ASSERT_TRUE(SecretStore::shared().remove("zorvella.openAIKey"));
        else ASSERT_TRUE(SecretStore::shared().write("zorvella.openAIKey", key));
    }
    void useRelay(bool force = false) const
    {
        setSetting("zorvella.backendURL", server.baseURL());
        setSetting("zorvella.forceBackend", force);
    }

    FakeSpeechServer server;
};

}  // namespace zv::testing
