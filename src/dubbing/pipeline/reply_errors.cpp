#include "dubbing/pipeline/reply_errors.h"

#include "base/service_text.h"

namespace zv::DubPipeline {

namespace {

std::string_view stepKey(ReplyStep step)
{
    switch (step) {
    case ReplyStep::transcription: return "%@ transcription: the reply could not be read (%@)";
    case ReplyStep::translation: return "%@ translation: the reply could not be read (%@)";
    case ReplyStep::shortening: return "%@ shortening: the reply could not be read (%@)";
    case ReplyStep::voiceCloning: return "%@ voice cloning: the reply could not be read (%@)";
    case ReplyStep::referenceUpload: return "%@ reference upload: the reply could not be read (%@)";
    case ReplyStep::speechSynthesis: return "%@ speech synthesis: the reply could not be read (%@)";
    case ReplyStep::cloudDubbing: return "%@ cloud dubbing: the reply could not be read (%@)";
    }
    return "";
}

}  // namespace

FailureText unreadableReply(std::string_view service, ReplyStep step, std::string_view cause)
{
    return FailureText{std::string(stepKey(step)), {std::string(service), serviceText(cause)}};
}

FailureText everyLineFailed(std::string_view service)
{
    return FailureText{"%@ speech synthesis: every line failed", {std::string(service)}};
}

std::string providerTitle(std::string_view providerName)
{
    if (providerName == "cartesia") return "Cartesia";
    if (providerName == "minimax") return "MiniMax";
    if (providerName == "fish") return "Fish Audio";
    return std::string(providerName);
}

}  // namespace zv::DubPipeline
