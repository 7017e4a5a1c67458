#pragma once
// A microphone that plays a tone into its output from a thread of its own, in real time:
// blocks of 10 ms, stamped 10 ms apart, one every 10 ms. Faster, it would outrun the sample
// writer's bounded queue whenever a busy machine holds the encoder back, and blocks would be
// dropped that the tests count as recorded.

#include <atomic>
#include <cmath>
#include <thread>

#include "capture/mic_input.h"

namespace zv::testing {

struct ToneMicState {
    std::atomic<int> blocks{0};    // delivered since the last start
    std::atomic<int> running{0};   // inputs delivering now
    std::atomic<int> opened{0};
    std::atomic<int> starts{0};    // starts so far; counted once the block count is reset
};

class ToneMic final : public MicInput {
public:
    explicit ToneMic(std::shared_ptr<ToneMicState> s) : s_(std::move(s)) { ++s_->opened; }
    ~ToneMic() override { stop(); }
    Status start(Output output) override
    {
        s_->blocks = 0;
        ++s_->running;
        ++s_->starts;
        thread_ = std::jthread([this, output = std::move(output)](std::stop_token stop) {
            double t = 500.0;
            while (!stop.stop_requested()) {
                AudioSample b;
                for (int f = 0; f < 480; ++f) {
                    const float v = 0.5f * static_cast<float>(std::sin(2 * 3.14159265 * 440 * f / 48000.0));
                    b.interleaved.push_back(v);
                    b.interleaved.push_back(v);
                }
                b.presentationSeconds = t;
                t += 0.010;
                output(std::move(b));
                ++s_->blocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        return {};
    }
    void stop() override
    {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
        --s_->running;
    }

private:
    std::shared_ptr<ToneMicState> s_;
    std::jthread thread_;
};

inline MicInputFinder toneMics(std::shared_ptr<ToneMicState> s)
{
    return [s](const std::optional<std::string>&, const std::string&) -> std::unique_ptr<MicInput> {
        return std::make_unique<ToneMic>(s);
    };
}

inline MicInputFinder noMicrophone()
{
    return [](const std::optional<std::string>&, const std::string&) -> std::unique_ptr<MicInput> { return nullptr; };
}

}  // namespace zv::testing
