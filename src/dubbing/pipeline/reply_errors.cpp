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

FailureText clipsTooLong(std::string_view service, size_t refused, size_t total, double clip, double allowed)
{
    return FailureText{"%@ speech synthesis: %d of %d clips were more than 4 times as long as their lines and were "
                       "discarded, so no line has sound (furthest over: %.1f s where %.1f s was allowed)",
                       {std::string(service), static_cast<std::int64_t>(refused), static_cast<std::int64_t>(total), clip,
                        allowed}};
}

std::string providerTitle(std::string_view providerName)
{
    if (providerName == "cartesia") return "Cartesia";
    if (providerName == "minimax") return "MiniMax";
    if (providerName == "fish") return "Fish Audio";
    return std::string(providerName);
}

}  // namespace zv::DubPipeline
