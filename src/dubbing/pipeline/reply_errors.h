#pragma once
// The description of a service reply that arrived but could not be read: it names the service
// and the step, so "not valid JSON" alone never reaches the user. The wording is one of the
// interface's failure texts (l10n), so it is shown in the interface language; the decoder's own
// words stay inside as the detail. Pure; any thread.

#include <string>
#include <string_view>

namespace zv::DubPipeline {

enum class ReplyStep { transcription, translation, shortening, voiceCloning, referenceUpload, speechSynthesis, cloudDubbing };

// "<service> <step>:回复无法解析(<cause>)".
std::string unreadableReply(std::string_view service, ReplyStep step, std::string_view cause);

// "<service> 语音合成:所有句段 TTS 均失败", for a run whose every line failed.
std::string everyLineFailed(std::string_view service);

// "<service> 语音合成:<refused>/<total> 段合成音频超过原句时长的 4 倍,已舍弃,没有可用的句段(超出最多的一段
// <clip> 秒,上限 <allowed> 秒)", for a run left with no clip because those that came were too
// long: the service answered, so this is not told as every line failing. Seconds with one
// decimal ("." whatever the locale); `clip`/`allowed` are of the clip furthest over its limit.
std::string clipsTooLong(std::string_view service, size_t refused, size_t total, double clip, double allowed);

// The service's name in these texts for a provider's stored name ("fish" -> "Fish Audio").
std::string providerTitle(std::string_view providerName);

}  // namespace zv::DubPipeline
