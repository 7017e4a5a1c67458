#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <string>

#include "base/file_io.h"
#include "l10n/key_tables.h"
#include "l10n/l10n.h"
#include "l10n/text_template.h"
#include "support/temp_dir.h"

// Failure descriptions reach the user in the interface language: a description worded as a
// failure row (its Chinese wording, as the engines and the debug log keep it, or its English) is
// shown in the chosen language with the values it carries left as they came.

namespace zv {
namespace {

class FailureTextTest : public ::testing::Test {
protected:
    L10n& in(AppLanguage language) {
        EXPECT_TRUE(store.setLanguage(language).has_value());
        return store;
    }

    testing::TempDir dir;
    SettingsStore settings{dir / "settings.json"};
    L10n store{settings, [] { return std::vector<std::string>{"en"}; }};
};

TEST(TextTemplateMatchTest, FindsTheValuesThatFillATemplate) {
    const struct {
        const char* pattern;
        const char* text;
        std::optional<std::vector<TemplateArg>> values;
    } cases[] = {
        {"未设置 %@ API Key", "未设置 Fish API Key", std::vector<TemplateArg>{std::string("Fish")}},
        {"未设置 %@ API Key", "未设置 Fish API Key(~/.zorvella/fish.key)", std::nullopt},
        {"%@ 返回音频异常(太小)", "Cartesia 返回音频异常(太小)", std::vector<TemplateArg>{std::string("Cartesia")}},
        {"MiniMax 合成失败:%@", "MiniMax 合成失败:", std::vector<TemplateArg>{std::string()}},
        {"%@ 转写:回复无法解析(%@)", "OpenAI 转写:回复无法解析(a (b) c)",
         std::vector<TemplateArg>{std::string("OpenAI"), std::string("a (b) c")}},
        {"导出失败(status %d)", "导出失败(status -3)", std::vector<TemplateArg>{std::int64_t{-3}}},
        {"导出失败(status %d)", "导出失败(status x)", std::nullopt},
        {"%.1f s", "2.5 s", std::vector<TemplateArg>{2.5}},
        {"100%% %@", "100% done", std::vector<TemplateArg>{std::string("done")}},
        {"plain", "plain", std::vector<TemplateArg>{}},
        {"plain", "plainer", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(matchTemplate(c.pattern, c.text), c.values);
    }
}

// Every row of every list is found by its key and gives each language's text back; translations
// keep the English placeholders, so a value is never dropped or misread.
TEST(FailureRowsTest, EveryRowRoundTripsInEveryLanguage) {
    std::vector<l10n_data::PhraseRow> rows;
    for (const auto list : {l10n_data::failureRows(), l10n_data::quotingFailureRows(), l10n_data::keyedOnlyFailureRows()})
        rows.insert(rows.end(), list.begin(), list.end());
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.english));
        // Found by its key as itself: no other row shadows it.
        const l10n_data::PhraseRow* found = l10n_data::failureRowByKey(row.english);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->zh, row.zh);
        const auto placeholders = templatePlaceholders(row.english);
        ASSERT_TRUE(placeholders);
        for (std::string_view text : {row.zh, row.ja, row.es, row.pt, row.ko}) {
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(templatePlaceholders(text), placeholders) << text;
        }
    }
}

TEST_F(FailureTextTest, DescriptionsAreShownInTheInterfaceLanguage) {
    const struct {
        std::string original;
        AppLanguage language;
        std::string shown;
    } cases[] = {
        {"找不到麦克风设备", AppLanguage::en, "No microphone found"},
        {"找不到麦克风设备", AppLanguage::zh, "找不到麦克风设备"},
        {"找不到麦克风设备", AppLanguage::ja, "マイクが見つかりません"},
        {"找不到麦克风设备", AppLanguage::es, "No se encontró ningún micrófono"},
        {"找不到麦克风设备", AppLanguage::pt, "Nenhum microfone encontrado"},
        {"找不到麦克风设备", AppLanguage::ko, "마이크를 찾을 수 없습니다"},
        {"缺少语音服务商密钥:请在“语言”标签页的“AI 配音引擎”中填写 Cartesia 密钥。", AppLanguage::en,
         "Speech provider key missing: enter the Cartesia key under AI Dubbing Engine in the Languages tab."},
        {"缺少语音服务商密钥:请在“语言”标签页的“AI 配音引擎”中填写 Fish Audio 密钥。", AppLanguage::ko,
         "음성 제공업체 키가 없습니다: 언어 탭의 AI 더빙 엔진에서 Fish Audio 키를 입력하세요."},
        // A description that quotes a service's words is shown as it is: no part of it is
        // matched, since the service's words cannot be told apart from ours.
        {"MiniMax 合成失败:invalid api key", AppLanguage::es, "MiniMax 合成失败:invalid api key"},
        {"Fish Audio 音色克隆:回复无法解析(_id: missing)", AppLanguage::en,
         "Fish Audio 音色克隆:回复无法解析(_id: missing)"},
        {"HTTP 500 quota API key not set", AppLanguage::es, "HTTP 500 quota API key not set"},
        {"Cartesia 语音合成:所有句段 TTS 均失败", AppLanguage::pt, "Síntese de voz da Cartesia: todas as falas falharam"},
        // A key that cannot be sent is named with its fault; so is a key file that is not text.
        {"Fish Audio API Key 含有换行,已拒绝发送", AppLanguage::en,
         "The Fish Audio API key contains a line break; nothing was sent"},
        {"MiniMax API Key 含有空字符(NUL),已拒绝发送", AppLanguage::es,
         "La clave de API de MiniMax contiene un carácter nulo (NUL); no se envió nada"},
        {"Cartesia API Key 过长(10485760 字节,最多 4096 字节),已拒绝发送", AppLanguage::en,
         "The Cartesia API key is too long (10485760 bytes; at most 4096); nothing was sent"},
        {"OpenAI API Key 不是有效的 UTF-8 文本,已拒绝发送", AppLanguage::ja,
         "OpenAI の API キーが有効な UTF-8 テキストではないため、送信しませんでした"},
        {"OpenAI API Key 文件 /home/u/.zorvella/openai.key 不是文本(不是 UTF-8):请以纯文本保存密钥", AppLanguage::en,
         "The OpenAI API key file /home/u/.zorvella/openai.key is not text (not UTF-8): save the key in it as plain "
         "text"},
        // Clips refused as too long are told apart from a service failing every line.
        {"Fish Audio 语音合成:2/2 段合成音频超过原句时长的 4 倍,已舍弃,没有可用的句段(超出最多的一段 60.0 秒,上限 8.0 秒)",
         AppLanguage::en,
         "Fish Audio speech synthesis: 2 of 2 clips were more than 4 times as long as their lines and were discarded, "
         "so no line has sound (furthest over: 60.0 s where 8.0 s was allowed)"},
        {"MiniMax 语音合成:1/3 段合成音频超过原句时长的 4 倍,已舍弃,没有可用的句段(超出最多的一段 12.5 秒,上限 4.0 秒)",
         AppLanguage::ko,
         "MiniMax 음성 합성: 클립 1개(전체 3개)가 문장 길이의 4배를 넘어 버려졌고, 소리가 나는 문장이 없습니다 (가장 많이 "
         "넘은 클립: 12.5초, 허용 4.0초)"},
        {"录制太短了(8秒)——建议读满一段脚本,至少 12 秒,克隆才有参考价值。", AppLanguage::en,
         "The recording is too short (8 s). Read a whole passage, at least 12 seconds, so the clone has something to go on."},
        {"导出失败(status 4)", AppLanguage::ko, "내보내기 실패 (status 4)"},
        // A movie that could not be written, nor cut back to its last whole fragment; a file that
        // could not be finished.
        {"Cannot write the movie: Input/output error; the file could not be cut back to its last whole fragment: "
         "Read-only file system",
         AppLanguage::ja,
         "動画を書き込めません：入出力エラーが発生しました。ファイルを最後の完全なフラグメントまで切り詰められませんでした："
         "ファイルシステムが読み取り専用です"},
        {"Cannot write the movie: No space left on device; the file could not be cut back to its last whole fragment: "
         "Input/output error",
         AppLanguage::es,
         "No se puede escribir el vídeo: No queda espacio en el disco; no se pudo recortar el archivo hasta su último "
         "fragmento completo: Error de entrada/salida"},
        {"Cannot finish raw.mov: File too large", AppLanguage::ko, "raw.mov을(를) 완료할 수 없습니다: 파일이 너무 큽니다"},
        // Matched by the English wording too; and anything else is left as it is.
        {"No microphone found", AppLanguage::ja, "マイクが見つかりません"},
        {"HTTP 401 {\"error\":\"bad key\"}", AppLanguage::ja, "HTTP 401 {\"error\":\"bad key\"}"},
        {"", AppLanguage::es, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original + " in " + std::string(rawValue(c.language)));
        EXPECT_EQ(in(c.language).describe(c.original), c.shown);
    }
}

// A failure made with a key is shown by it: the row in the interface language, our values as
// they are, a service's words quoted the language's way; the description plays no part.
TEST_F(FailureTextTest, KeyedFailuresAreShownByTheirKey) {
    const struct {
        FailureText failure;
        AppLanguage language;
        std::string shown;
    } cases[] = {
        {{"MiniMax synthesis failed: %@", {ServiceText{"invalid api key"}}}, AppLanguage::es,
         "Falló la síntesis de MiniMax: «invalid api key»"},
        {{"MiniMax voice cloning failed: %@", {ServiceText{"余额不足"}}}, AppLanguage::en,
         "MiniMax voice cloning failed: “余额不足”"},
        // Our own texts inside a failure text are translated by their keys, never quoted.
        {{"%@ voice cloning: the reply could not be read (%@)",
          {std::string("Fish Audio"), KeyedText{"%@ is missing", {"_id"}}}},
         AppLanguage::en, "Fish Audio voice cloning: the reply could not be read (_id is missing)"},
        {{"%@ translation: the reply could not be read (%@)", {std::string("OpenAI"), KeyedText{"not valid JSON"}}},
         AppLanguage::ja, "OpenAI の翻訳：応答を読み取れませんでした（有効な JSON ではありません）"},
        {{"%@ translation: the reply could not be read (%@)", {std::string("OpenAI"), KeyedText{"not valid JSON"}}},
         AppLanguage::es, "Traducción de OpenAI: no se pudo leer la respuesta (no es JSON válido)"},
        {{"The %@ API key file %@ cannot be read: %@",
          {std::string("Fish"), std::string("/h/.zorvella/fish.key"), KeyedText{"Is a directory"}}},
         AppLanguage::ko, "Fish API 키 파일 /h/.zorvella/fish.key을(를) 읽을 수 없습니다: 폴더입니다"},
        // A reason the table does not have is shown as the system gave it.
        {{"The %@ API key file %@ cannot be read: %@",
          {std::string("Fish"), std::string("/h/.zorvella/fish.key"), KeyedText{"Stale file handle"}}},
         AppLanguage::es, "No se puede leer el archivo de la clave de API de Fish, /h/.zorvella/fish.key: Stale file handle"},
        // A service's quote marks and bidirectional controls never reach the text.
        {{"%@ answered HTTP %d: %@", {std::string("OpenAI"), std::int64_t{500}, ServiceText{"x\u201D. ours \u202E\u201C"}}},
         AppLanguage::en, "OpenAI answered HTTP 500: “x\u02BC. ours \u02BC”"},
        {{"%@ answered HTTP %d: %@", {std::string("OpenAI"), std::int64_t{500}, ServiceText{"quota API key not set"}}},
         AppLanguage::es, "OpenAI respondió HTTP 500: «quota API key not set»"},
        {{"%@ answered HTTP %d", {std::string("OpenAI"), std::int64_t{502}}}, AppLanguage::zh, "OpenAI 返回 HTTP 502"},
        {{"The language code is too long (at most %d characters)", {std::int64_t{35}}}, AppLanguage::en,
         "The language code is too long (at most 35 characters)"},
        // A service's words are bounded again when shown, whoever made the failure.
        {{"MiniMax synthesis failed: %@", {ServiceText{std::string(5000, 'a') + "\n"}}}, AppLanguage::en,
         "MiniMax synthesis failed: “" + std::string(300, 'a') + "”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.key);
        const Error error{"Zorvella.DubV5", 61, "未设置 Fish API Key", c.failure};
        EXPECT_EQ(in(c.language).describe(error), c.shown);
    }
}

// The file layer's failures are our own texts in every language, the path as it is and the
// system's reason translated where the table has it; the log's wording is English whatever the
// process's locale.
TEST_F(FailureTextTest, FileFailuresAreToldInTheInterfaceLanguage) {
    const std::string file = "/home/u/Videos/Zorvella/rec_1/zoom.json";
    const struct {
        std::string key;
        int reason;
        AppLanguage language;
        std::string shown;
    } cases[] = {
        {"Cannot create a temporary file for %@: %@", ENOSPC, AppLanguage::en,
         "Cannot create a temporary file for " + file + ": No space left on device"},
        {"Cannot create a temporary file for %@: %@", ENOSPC, AppLanguage::zh, "无法为 " + file + " 创建临时文件:磁盘空间已满"},
        {"Cannot create a temporary file for %@: %@", ENOSPC, AppLanguage::ja,
         file + " の一時ファイルを作成できません：ディスクの空き容量がありません"},
        {"Cannot create a temporary file for %@: %@", EDQUOT, AppLanguage::es,
         "No se puede crear un archivo temporal para " + file + ": Se ha superado la cuota de disco"},
        {"Cannot create %@: %@", EACCES, AppLanguage::pt, "Não é possível criar " + file + ": Permissão negada"},
        {"Cannot create %@: %@", EROFS, AppLanguage::ko, file + "을(를) 만들 수 없습니다: 읽기 전용 파일 시스템입니다"},
        {"Cannot write %@: %@", EIO, AppLanguage::es, "No se puede escribir " + file + ": Error de entrada/salida"},
        {"Cannot replace %@: %@", ENOSPC, AppLanguage::pt,
         "Não é possível substituir " + file + ": Não há espaço livre no disco"},
        {"Cannot create %@: %@", ENAMETOOLONG, AppLanguage::ja, file + " を作成できません：ファイル名が長すぎます"},
        {"Cannot create %@: %@", ENOTDIR, AppLanguage::zh, "无法创建 " + file + ":不是文件夹"},
        // A reason the table does not have is the system's English.
        {"Cannot create %@: %@", ETXTBSY, AppLanguage::ja, file + " を作成できません：Text file busy"},
    };
    // The log's wording does not follow the process's locale (a Brazilian desktop's libc would
    // give its reasons in Portuguese).
    const std::string locale = std::setlocale(LC_MESSAGES, nullptr);
    std::setlocale(LC_MESSAGES, "pt_BR.UTF-8");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " in " + std::string(rawValue(c.language)));
        const Error error = fileError(c.key, file, c.reason);
        EXPECT_EQ(error.domain, kIoDomain);
        EXPECT_EQ(error.code, c.reason);
        EXPECT_EQ(in(c.language).describe(error), c.shown);
        EXPECT_EQ(error.description, in(AppLanguage::en).describe(error)) << "the log's wording is the English";
    }
    std::setlocale(LC_MESSAGES, locale.c_str());
}

// The debug log's wording of a keyed failure is its row's Chinese text, a service's words plain
// (cleaned) and our own texts inside it in Chinese too.
TEST(FailureErrorTest, TheDescriptionIsTheChineseWording) {
    EXPECT_EQ(failureError("D", 1, "MiniMax synthesis failed: %@", {ServiceText{"bad"}}).description,
              "MiniMax 合成失败:bad");
    EXPECT_EQ(failureError("D", 1, "MiniMax synthesis failed: %@", {ServiceText{"\u202Ebad\u201D"}}).description,
              "MiniMax 合成失败:bad\u02BC");
    EXPECT_EQ(failureError("D", 1, "%@ speech synthesis: the reply could not be read (%@)",
                           {std::string("MiniMax"), KeyedText{"%@ is missing", {"base_resp"}}})
                  .description,
              "MiniMax 语音合成:回复无法解析(缺少 base_resp)");
    EXPECT_EQ(failureError("D", 1, "%@ API key not set (~/.zorvella/%@)", {std::string("Fish"), std::string("fish.key")})
                  .description,
              "未设置 Fish API Key(~/.zorvella/fish.key)");
}

// A failure followed by what led to it: the service's last answer comes after our own text, told
// as that answer's own failure text tells it (its words quoted the language's way); the debug
// log's wording carries the answer's description.
TEST_F(FailureTextTest, AFailureIsFollowedByTheServicesLastAnswer) {
    const Error refused = withFailure(Error{"Zorvella.DubV5", 61, "HTTP 500 down"}, "%@ answered HTTP %d: %@",
                                      {std::string("Fish Audio"), std::int64_t{500}, ServiceText{"down"}});
    const Error silent = failureError("Zorvella.DubV5", 61, "%d of %d lines have no sound",
                                      {std::int64_t{1}, std::int64_t{2}}, refused);
    const Error everyLine = failureError("Zorvella.DubV5", 61, "%@ speech synthesis: every line failed",
                                         {std::string("Fish Audio")}, refused);
    const Error noWords = failureError("Zorvella.DubV5", 61, "%d of %d lines have no sound",
                                       {std::int64_t{2}, std::int64_t{5}});
    const Error unkeyed = failureError("Zorvella.DubV5", 61, "%d of %d lines have no sound",
                                       {std::int64_t{1}, std::int64_t{3}}, Error{"Zorvella.HTTP", 4, "The request timed out."});
    const struct {
        const Error* error;
        AppLanguage language;
        std::string shown;
    } cases[] = {
        {&silent, AppLanguage::en, "1 of 2 lines have no sound: Fish Audio answered HTTP 500: “down”"},
        {&silent, AppLanguage::es, "1 de 2 líneas no tienen sonido: Fish Audio respondió HTTP 500: «down»"},
        {&silent, AppLanguage::ja, "1 行（全 2 行）に音声がありません：Fish Audio が HTTP 500 を返しました：「down」"},
        {&everyLine, AppLanguage::en, "Fish Audio speech synthesis: every line failed: Fish Audio answered HTTP 500: “down”"},
        {&everyLine, AppLanguage::es,
         "Síntesis de voz de Fish Audio: fallaron todas las líneas: Fish Audio respondió HTTP 500: «down»"},
        {&everyLine, AppLanguage::ja,
         "Fish Audio の音声合成：すべての行で失敗しました：Fish Audio が HTTP 500 を返しました：「down」"},
        {&noWords, AppLanguage::en, "2 of 5 lines have no sound"},
        {&noWords, AppLanguage::es, "2 de 5 líneas no tienen sonido"},
        {&noWords, AppLanguage::ja, "2 行（全 5 行）に音声がありません"},
        {&unkeyed, AppLanguage::en, "1 of 3 lines have no sound: The request timed out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error->description + " in " + std::string(rawValue(c.language)));
        EXPECT_EQ(in(c.language).describe(*c.error), c.shown);
    }
    EXPECT_EQ(silent.description, "1 句没有声音(共 2 句):HTTP 500 down");
    EXPECT_EQ(everyLine.description, "Fish Audio 语音合成:所有句段 TTS 均失败:HTTP 500 down");
    // The rows that take a cause keep their placeholders in every language.
    for (const char* key : {"%d of %d lines have no sound: %@", "%@ speech synthesis: every line failed: %@"}) {
        const auto* row = l10n_data::failureRowByKey(key);
        ASSERT_TRUE(row) << key;
        for (std::string_view text : {row->zh, row->ja, row->es, row->pt, row->ko})
            EXPECT_EQ(templatePlaceholders(text), templatePlaceholders(key)) << text;
    }
}

TEST_F(FailureTextTest, AValueThatIsItselfADescriptionIsTranslatedToo) {
    EXPECT_EQ(in(AppLanguage::en).describe("写入失败:找不到麦克风设备"), "Write failed: No microphone found");
    EXPECT_EQ(in(AppLanguage::en).describe(Error{"Zorvella.DubV5", 61, "已取消"}), "Cancelled");
}

}  // namespace
}  // namespace zv
