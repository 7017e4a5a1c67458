#include "dubbing/pipeline/reply_errors.h"

#include "base/service_text.h"
#include "dubbing/pipeline/clip_rules.h"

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

// Bound of a member's place in a reply as a cause names it.
constexpr std::size_t kMemberPlaceBytes = 120;

}  // namespace

std::optional<std::string> relayedService(std::string_view service)
{
    if (!service.ends_with(kRelaySuffix)) return std::nullopt;
    return std::string(service.substr(0, service.size() - kRelaySuffix.size()));
}

KeyedText replyReadingCause(const JsonDecodeFault& fault)
{
    using Kind = JsonDecodeFault::Kind;
    if (fault.kind == Kind::notJson) return {"not valid JSON"};
    if (fault.kind == Kind::notTheExpectedForm || fault.place.empty()) return {"not in the expected form"};
    std::string place;
    for (const std::string& step : fault.place) {
        if (!place.empty() && !step.starts_with('[')) place += '.';
        place += step;
    }
    // The names are ours (the members a record asks for), but a map's keys come from the reply.
    place = boundedServiceText(place, kMemberPlaceBytes);
    if (fault.kind == Kind::missing) return {"%@ is missing", {std::move(place)}};
    return {"%@ has an unexpected value", {std::move(place)}};
}

FailureText unreadableReply(std::string_view service, ReplyStep step, const JsonDecodeFault& fault)
{
    // What the relay sent is its own answer: the service may never have been asked.
    if (auto relayed = relayedService(service))
        return FailureText{"The relay's reply to the %@ request could not be read (%@)",
                           {std::move(*relayed), replyReadingCause(fault)}};
    return FailureText{std::string(stepKey(step)), {std::string(service), replyReadingCause(fault)}};
}

FailureText invalidAudio(std::string_view service, InvalidAudio fault)
{
    const auto relayed = relayedService(service);
    const auto key = [&] {
        switch (fault) {
        case InvalidAudio::tooSmall:
            return relayed ? "The relay returned invalid audio for the %@ request (too small)"
                           : "%@ returned invalid audio (too small)";
        case InvalidAudio::incomplete:
            return relayed ? "The relay returned invalid audio for the %@ request (incomplete)"
                           : "%@ returned invalid audio (incomplete)";
        case InvalidAudio::undecodable: break;
        }
        return relayed ? "The relay returned invalid audio for the %@ request (cannot be decoded)"
                       : "%@ returned invalid audio (cannot be decoded)";
    }();
    return FailureText{key, {relayed.value_or(std::string(service))}};
}

FailureText everyLineFailed(std::string_view service)
{
    return FailureText{"%@ speech synthesis: every line failed", {std::string(service)}};
}

FailureText clipsTooLong(std::string_view service, size_t refused, size_t total, double clip, double allowed)
{
    OverLimit figures = overLimitFigures(clip, allowed);
    return FailureText{"%@ speech synthesis: %d of %d clips were more than 4 times as long as their lines and were "
                       "discarded, so no line has sound (furthest over: %@ s where %@ s was allowed)",
                       {std::string(service), static_cast<std::int64_t>(refused), static_cast<std::int64_t>(total),
                        std::move(figures.clip), std::move(figures.limit)}};
}

std::string providerTitle(std::string_view providerName)
{
    if (providerName == "cartesia") return "Cartesia";
    if (providerName == "minimax") return "MiniMax";
    if (providerName == "fish") return "Fish Audio";
    return std::string(providerName);
}

}  // namespace zv::DubPipeline
