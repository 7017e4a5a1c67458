#pragma once
// The failure texts of a service reply that arrived but could not be read, or that let every
// line fail: they name the service and the step, so "not valid JSON" alone never reaches the
// user. Each is one of the interface's failure texts (l10n), made by its key; why a reply could
// not be read is our own text too, translated, never quoted as if the service had said it.
// Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_coding.h"

namespace zv::DubPipeline {

// What follows the service's name when the relay answers in its place ("OpenAI relay"): a
// failure of a request of that name is told as the relay's, naming the service it was asked
// for, so a failing relay is never taken for a failing service.
inline constexpr std::string_view kRelaySuffix = " relay";

// The service a relay route's name (it ends in kRelaySuffix) asked the relay for; none for the
// name of a service reached directly.
std::optional<std::string> relayedService(std::string_view service);

enum class ReplyStep { transcription, translation, shortening, voiceCloning, referenceUpload, speechSynthesis, cloudDubbing };

// "<service> <step>: the reply could not be read (<cause>)", described "<service> <step>:
// 回复无法解析(<cause>)". The cause is `fault` (decodeJsonExplained's) told by its kind as one
// of our texts: "not valid JSON", "<member> is missing", "<member> has an unexpected value" or
// "not in the expected form", the member named by its place in the reply ("choices[0].message").
// For a relay route's name: "The relay's reply to the <service> request could not be read
// (<cause>)".
FailureText unreadableReply(std::string_view service, ReplyStep step, const JsonDecodeFault& fault);

// Speech audio a service returned that is no audio to keep: "<service> returned invalid audio
// (too small | incomplete | cannot be decoded)", or for a relay route's name "The relay returned
// invalid audio for the <service> request (…)".
enum class InvalidAudio { tooSmall, incomplete, undecodable };
FailureText invalidAudio(std::string_view service, InvalidAudio fault);

// The cause of unreadableReply alone.
KeyedText replyReadingCause(const JsonDecodeFault& fault);

// "<service> speech synthesis: every line failed" ("<service> 语音合成:所有句段 TTS 均失败"), for
// a run whose every line failed. Made with the last failure a line's request met as its cause
// where there was one, so the last status and the service's words follow it.
FailureText everyLineFailed(std::string_view service);

// "<service> 语音合成:<refused>/<total> 段合成音频超过原句时长的 4 倍,已舍弃,没有可用的句段(超出最多的一段
// <clip> 秒,上限 <allowed> 秒)", for a run left with no clip because those that came were too
// long: the service answered, so this is not told as every line failing. `clip`/`allowed` are
// of the clip furthest over its limit, in seconds as overLimitFigures (clip_rules.h) shows them.
FailureText clipsTooLong(std::string_view service, size_t refused, size_t total, double clip, double allowed);

// The service's name in these texts for a provider's stored name ("fish" -> "Fish Audio").
std::string providerTitle(std::string_view providerName);

}  // namespace zv::DubPipeline
