#include "dubbing/pipeline/reply_errors.h"

#include <charconv>
#include <system_error>

namespace zv::DubPipeline {

namespace {

std::string_view stepText(ReplyStep step)
{
    switch (step) {
    case ReplyStep::transcription: return "转写";
    case ReplyStep::translation: return "翻译";
    case ReplyStep::shortening: return "缩短";
    case ReplyStep::voiceCloning: return "音色克隆";
    case ReplyStep::referenceUpload: return "参考音频上传";
    case ReplyStep::speechSynthesis: return "语音合成";
    case ReplyStep::cloudDubbing: return "云端配音";
    }
    return "";
}

std::string oneDecimal(double value)
{
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return end.ec == std::errc() ? std::string(text, end.ptr) : std::string("?");
}

}  // namespace

std::string unreadableReply(std::string_view service, ReplyStep step, std::string_view cause)
{
    std::string text(service);
    text += " ";
    text += stepText(step);
    text += ":回复无法解析(";
    text += cause;
    text += ")";
    return text;
}

std::string everyLineFailed(std::string_view service) { return std::string(service) + " 语音合成:所有句段 TTS 均失败"; }

std::string clipsTooLong(std::string_view service, size_t refused, size_t total, double clip, double allowed)
{
    return std::string(service) + " 语音合成:" + std::to_string(refused) + "/" + std::to_string(total) +
           " 段合成音频超过原句时长的 4 倍,已舍弃,没有可用的句段(超出最多的一段 " + oneDecimal(clip) + " 秒,上限 " +
           oneDecimal(allowed) + " 秒)";
}

std::string providerTitle(std::string_view providerName)
{
    if (providerName == "cartesia") return "Cartesia";
    if (providerName == "minimax") return "MiniMax";
    if (providerName == "fish") return "Fish Audio";
    return std::string(providerName);
}

}  // namespace zv::DubPipeline
