/*
 * Fakes of the content source, stream, pointer monitor and hot key, all backed by one
 * FakeCaptureState that supplies their answers, keeps what they were handed and logs each call in
 * order. A failing Status in the state makes the matching call fail before its effects. Each
 * stop-like method logs and clears only when its flag shows the service live, so repeated stops
 * and the destructors' stops leave the log unchanged. Only log() and callLog() take the mutex; the
 * other fields are used without it.
 */
#include "platform/fake_capture_platform.h"

namespace zv {
namespace {

class FakeContentSource final : public ShareableContentSource {
public:
    explicit FakeContentSource(std::shared_ptr<FakeCaptureState> s) : s_(std::move(s)) {}
    Result<ShareableContent> shareableContent() override
    {
        s_->log("content");
        // Returns the stored Result as is, so a test can make the content lookup fail.
        return s_->content;
    }

private:
    std::shared_ptr<FakeCaptureState> s_;
};

class FakeStream final : public CaptureStream {
public:
    explicit FakeStream(std::shared_ptr<FakeCaptureState> s) : s_(std::move(s)) {}
    ~FakeStream() override { stopCapture(); }
    Status addScreenOutput(ScreenOutput output) override
    {
        s_->log("stream.addScreenOutput");
        // Returns before storing, so screenOutput keeps whatever it held.
        if (!s_->addScreenOutput) return s_->addScreenOutput;
        s_->screenOutput = std::move(output);
        return {};
    }
    Status addAudioOutput(AudioOutput output) override
    {
        s_->log("stream.addAudioOutput");
        s_->audioOutput = std::move(output);
        return {};
    }
    Status prepareCapture() override
    {
        s_->log("stream.prepare");
        // Only logged and answered; no state changes, so startCapture behaves the same whether or
        // not this came first.
        return s_->prepareCapture;
    }
    Status startCapture() override
    {
        s_->log("stream.start");
        if (!s_->startCapture) return s_->startCapture;
        s_->capturing = true;
        return {};
    }
    void stopCapture() override
    {
        if (!s_->capturing) return;
        s_->log("stream.stop");
        s_->capturing = false;
        // Clearing both outputs keeps the contract that no output call follows stopCapture; a test
        // calling them afterwards finds them empty.
        s_->screenOutput = nullptr;
        s_->audioOutput = nullptr;
    }

private:
    std::shared_ptr<FakeCaptureState> s_;
};

class FakePointer final : public PointerMonitor {
public:
    explicit FakePointer(std::shared_ptr<FakeCaptureState> s) : s_(std::move(s)) {}
    ~FakePointer() override { stop(); }
    Status start(Handlers handlers) override
    {
        s_->log("pointer.start");
        if (!s_->pointerStart) return s_->pointerStart;
        s_->pointerHandlers = std::move(handlers);
        s_->monitoring = true;
        return {};
    }
    void stop() override
    {
        if (!s_->monitoring) return;
        s_->log("pointer.stop");
        s_->monitoring = false;
        s_->pointerHandlers = {};
    }
    ScreenPoint location() override { return s_->pointer; }

private:
    std::shared_ptr<FakeCaptureState> s_;
};

class FakeHotKey final : public MarkerHotKey {
public:
    explicit FakeHotKey(std::shared_ptr<FakeCaptureState> s) : s_(std::move(s)) {}
    ~FakeHotKey() override { uninstall(); }
    Status install(std::function<void(double, ScreenPoint)> onPressed) override
    {
        s_->log("hotkey.install");
        if (!s_->hotKeyInstall) return s_->hotKeyInstall;
        s_->hotKeyHandler = std::move(onPressed);
        s_->hotKeyLive = true;
        return {};
    }
    void uninstall() override
    {
        if (!s_->hotKeyLive) return;
        s_->log("hotkey.uninstall");
        s_->hotKeyLive = false;
        s_->hotKeyHandler = nullptr;
    }

private:
    std::shared_ptr<FakeCaptureState> s_;
};

}  // namespace

CapturePlatform fakeCapturePlatform(std::shared_ptr<FakeCaptureState> state, int ownProcessID)
{
    CapturePlatform p;
    p.content = std::make_shared<FakeContentSource>(state);
    p.makeStream = [state](const CaptureStreamConfiguration& config) -> Result<std::unique_ptr<CaptureStream>> {
        state->log("stream.create");
        // Logged before the check, so a failed creation still shows stream.create.
        if (!state->streamCreation) return fail(state->streamCreation.error());
        // Keeps only the last configuration; a second stream overwrites it.
        state->streamConfig = config;
        return std::make_unique<FakeStream>(state);
    };
    p.makePointerMonitor = [state]() -> std::unique_ptr<PointerMonitor> { return std::make_unique<FakePointer>(state); };
    p.makeHotKey = [state]() -> std::unique_ptr<MarkerHotKey> { return std::make_unique<FakeHotKey>(state); };
    p.ownProcessID = ownProcessID;
    return p;
}

}  // namespace zv
