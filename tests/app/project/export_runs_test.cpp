// Export runs: which jobs a start makes, and batches of real files.

#include <fstream>
#include <mutex>

#include "app/export_runs.h"
#include "base/file_io.h"
#include "base/json_coding.h"
#include "export/export_renderer.h"
#include "media/media_asset.h"
#include "project_harness.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using Phase = AppState::Phase;

// Writes the bytes in binary mode, truncating any existing file; the tests use it to write dub
// sidecars, rewrite meta.json and overwrite media with bytes that are not a movie.
void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Adds a dub for `code` plus its processed copy "dub_<code>_fx.m4a" and a sidecar naming the
// voice; the starter test expects the language added with a voice other than "auto" to be left out
// of exports. A failed ASSERT here returns only from this helper, so the calling test goes on.
void addCurrentDub(const fs::path& folder, const std::string& code, const std::string& voice = "auto")
{
    ASSERT_TRUE(addDubbedLanguage(folder, code, 0.6, 550));
    fs::copy_file(folder / ("dub_" + code + ".m4a"), folder / ("dub_" + code + "_fx.m4a"));
    writeText(folder / ("dub_" + code + "_fx.json"), R"({"voice":")" + voice + R"(","v":"6","provider":"fish"})");
}

// One render request as the export worker made it; `aspect` copies `params.canvasAspect` so
// `jobsOf` can compare jobs as (aspect, language, suffix) triples.
struct RenderCall {
    std::string aspect;
    std::string language;
    std::string suffix;
    RenderParams params;
    std::vector<ZoomSegment> segments;
    std::vector<ClipSlice> slices;
};

// Records what each render was asked; renders for real when `real` is set.
struct RenderRecorder {
    std::mutex mutex;
    std::vector<RenderCall> calls;
    bool real = false;
    std::function<void(std::size_t call)> beforeRender;

    // The returned function captures `this`, so the recorder must outlive every export that can
    // call it.
    ExportRenderFunction function()
    {
        return [this](const fs::path& dir, const RenderParams& p, const std::vector<ZoomSegment>& segments,
                      const std::vector<ClipSlice>& slices, const std::string& language, const std::string& suffix,
                      const std::function<void(double)>& onProgress, std::stop_token stop) -> Result<ExportOutcome> {
            // The index is taken and the call recorded under the mutex, so renders on separate
            // workers get distinct indices; `beforeRender` then runs outside the lock and can key
            // on the index, as the failing-job test does with index 2.
            std::size_t index;
            {
                std::lock_guard lock(mutex);
                index = calls.size();
                calls.push_back({p.canvasAspect, language, suffix, p, segments, slices});
            }
            if (beforeRender) beforeRender(index);
            if (real) return renderExport(dir, p, segments, slices, language, suffix, onProgress, stop);
            // A fake render reports half progress once and returns the path `exportFileName`
            // gives, without writing a file. With four batch jobs this yields overall progress (i
            // + 0.5) / 4: 0.125, 0.375, 0.625, 0.875.
            onProgress(0.5);
            return dir / exportFileName(language, suffix);
        };
    }
    // Returns a copy taken under the lock, so the caller can read it while renders may still
    // append.
    std::vector<RenderCall> taken()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Every value one field took, in order.
template <class T>
class ValueLog {
public:
    // `context_` is the receiver, so Qt drops the connection when this log is destroyed. The value
    // is read when `changed` fires, and every emission for `field` is kept, repeats included.
    ValueLog(AppState& state, StateField field, Published<T> AppState::*member)
    {
        QObject::connect(&state, &AppState::changed, &context_, [this, &state, field, member](StateField changed) {
            if (changed == field) values.push_back((state.*member)());
        });
    }
    std::vector<T> values;

private:
    QObject context_;
};

std::vector<std::tuple<std::string, std::string, std::string>> jobsOf(const std::vector<RenderCall>& calls)
{
    std::vector<std::tuple<std::string, std::string, std::string>> jobs;
    for (const auto& c : calls) jobs.emplace_back(c.aspect, c.language, c.suffix);
    return jobs;
}

// Each case starts an export and checks the (aspect, language, suffix) jobs the fake renderer saw,
// or the message when nothing can start. In these cases a run with two or more aspects gives each
// job a suffix such as "_9x16" or "_source", and a single aspect gives none.
TEST(ExportJobs, StartersMakeTheJobListFromAspectsAndLanguagesWithAudio)
{
    using Jobs = std::vector<std::tuple<std::string, std::string, std::string>>;
    struct Case {
        const char* name;
        std::function<void(AppState&)> start;
        Jobs jobs;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"two aspects, two languages",
         [](AppState& s) { s.exportAll({"9:16", "4:5"}, std::vector<std::string>{"original", "es"}); },
         {{"9:16", "original", "_9x16"}, {"9:16", "es", "_9x16"}, {"4:5", "original", "_4x5"}, {"4:5", "es", "_4x5"}},
         std::nullopt},
        {"one aspect, no suffix",
         [](AppState& s) { s.exportAll({"1:1"}, std::vector<std::string>{"original", "es"}); },
         {{"1:1", "original", ""}, {"1:1", "es", ""}},
         std::nullopt},
        {"another voice's dub is skipped",
         [](AppState& s) { s.exportAll({"9:16"}, std::vector<std::string>{"fr", "original"}); },
         {{"9:16", "original", ""}},
         std::nullopt},
        {"narration without its file",
         [](AppState& s) { s.exportAll({"9:16"}, std::vector<std::string>{"narration"}); },
         {},
         "No selected language has generated audio yet."},
        {"the audio language when none is given",
         [](AppState& s) {
             // With no language list, the jobs take `audioLanguage`; here both aspects render the
             // Spanish dub.
             s.audioLanguage = "es";
             s.exportAll({"source", "1:1"});
         },
         {{"source", "es", "_source"}, {"1:1", "es", "_1x1"}},
         std::nullopt},
        {"one-click with source and 1:1 edited",
         [](AppState& s) {
             // The expected jobs run "source" before "1:1", although the edited aspects list "1:1"
             // first.
             s.editedAspects = {"1:1", "source"};
             s.oneClickExport();
         },
         {{"source", "original", "_source"}, {"1:1", "original", "_1x1"}},
         std::nullopt},
        {"one-click with one edited aspect exports the canvas",
         [](AppState& s) {
             // Only one aspect was edited, so one-click exports the current canvas aspect, 4:5,
             // with no suffix.
             s.editedAspects = {"9:16"};
             RenderParams p = s.params();
             p.canvasAspect = "4:5";
             s.params = p;
             s.oneClickExport();
         },
         {{"4:5", "original", ""}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectHarness h;
        // A fresh harness per case: one dub in Spanish by the "auto" voice and one in French by
        // another voice.
        auto folder = h.addProject();
        addCurrentDub(folder, "es");
        addCurrentDub(folder, "fr", "someone-else");
        RenderRecorder recorder;
        h.exportRender = recorder.function();
        auto& s = h.make();
        ASSERT_TRUE(h.open(folder));
        c.start(s);
        // Error cases are checked right after the call: nothing started, so the phase stays
        // `recorded` and nothing is running.
        if (c.message) {
            EXPECT_EQ(s.errorMessage(), c.message);
            EXPECT_EQ(s.phase(), Phase::recorded);
            EXPECT_FALSE(s.exportRunning());
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }));
        EXPECT_EQ(jobsOf(recorder.taken()), c.jobs);
        EXPECT_EQ(s.phase(), Phase::done);
        EXPECT_EQ(s.errorMessage(), std::nullopt);
    }
}

// The window's HEVC export of a take wider than the preset holds (17000 pixels, beyond the
// codec's levels at that side) draws it within the preset's 8192 × 4320 and writes it, instead
// of refusing it.
TEST(ExportJobs, AnHevcTakeWiderThanThePresetIsExportedShrunk)
{
    // 17000 × 600 shrunk to a width of 8192 gives a height of 600 × 8192 / 17000 ≈ 289.1; the test
    // expects 288.
    ProjectHarness h;
    auto folder = h.addProject();
    RenderRecorder recorder;
    recorder.real = true;
    h.exportRender = recorder.function();
    auto& s = h.make();
    ASSERT_TRUE(h.open(folder));
    // Changed after opening: the preview never sees that size; the export reads the file anew.
    auto text = readFileBytes(folder / "meta.json");
    ASSERT_TRUE(text);
    auto meta = parseJson(*text);
    ASSERT_TRUE(meta);
    (*meta)["pixelWidth"] = 17000;
    (*meta)["pixelHeight"] = 600;
    writeText(folder / "meta.json", meta->dump());
    RenderParams p = s.params();
    p.exportPreset = "hevc";
    s.params = p;
    // A few frames: the encoder's cost grows with the picture.
    s.slices = {ClipSlice{Uuid::random(), 0, 0.3}};

    // `recorder.real` is set, so this writes a real "final.mp4", which the checks below open.
    s.exportCurrent();
    ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }, std::chrono::minutes(10)));
    EXPECT_EQ(s.phase(), Phase::done) << s.errorMessage().value_or("");
    EXPECT_EQ(s.errorMessage(), std::nullopt);
    auto asset = MediaAsset::open(folder / "final.mp4");
    ASSERT_TRUE(asset);
    auto track = (*asset)->firstTrack(MediaType::video);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->info().width, 8192);
    EXPECT_EQ(track->info().height, 288);
}

// A finished export whose language had no usable dub (here random bytes where the dub should
// be) keeps the original voice and says so in the window, naming the language; the file is
// written and the export ends as done. The original's own job tells nothing.
TEST(ExportJobs, AnExportWithoutAUsableDubTellsTheOriginalVoicePlays)
{
    // Both starters name the same file, "final_es.mp4": the batch has a single aspect, so it has
    // no suffix.
    const struct {
        const char* name;
        std::function<void(AppState&)> start;
        std::string file;
    } cases[] = {
        {"batch", [](AppState& s) { s.exportAll({"source"}, std::vector<std::string>{"original", "es"}); },
         "final_es.mp4"},
        {"single",
         [](AppState& s) {
             s.audioLanguage = "es";
             s.exportCurrent();
         },
         "final_es.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectHarness h;
        auto folder = h.addProject();
        addCurrentDub(folder, "es");
        // The processed dub is overwritten with 4096 identical bytes that are not audio, while the
        // sidecar still names the current voice.
        writeText(folder / "dub_es_fx.m4a", std::string(4096, '\x5a'));
        RenderRecorder recorder;
        recorder.real = true;
        h.exportRender = recorder.function();
        auto& s = h.make();
        ASSERT_TRUE(h.open(folder));
        c.start(s);
        ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }, std::chrono::minutes(10)));
        EXPECT_EQ(s.phase(), Phase::done);
        EXPECT_EQ(s.lastOutput(), folder / c.file);
        // The message names the language as "Español", not by its code.
        EXPECT_EQ(s.errorMessage(), std::optional<std::string>("The Español dub is missing or cannot be read: this "
                                                               "export has the original voice."));
    }
}

// Two aspects by two languages makes four fake jobs, run in the order 9:16 original, 9:16 es, 1:1
// original, 1:1 es.
TEST(ExportJobs, BatchProgressRisesOnceAcrossTheJobsAndTheSingleRunKeepsTheStatusLine)
{
    ProjectHarness h;
    auto folder = h.addProject();
    addCurrentDub(folder, "es");
    RenderRecorder recorder;
    h.exportRender = recorder.function();
    auto& s = h.make();
    ASSERT_TRUE(h.open(folder));
    ValueLog<double> progress(s, StateField::renderProgress, &AppState::renderProgress);
    ValueLog<std::string> status(s, StateField::exportBatchStatus, &AppState::exportBatchStatus);

    s.exportAll({"9:16", "1:1"}, std::vector<std::string>{"original", "es"});
    ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }));
    // Progress starts at 0 and each job's half-way report lands at its share of the batch, for
    // example job 3 gives (2 + 0.5) / 4 = 0.625.
    EXPECT_EQ(progress.values, (std::vector<double>{0, 0.125, 0.375, 0.625, 0.875}));
    // The status line is cleared at the start, then shows "n/4 · aspect · language" for each job,
    // then is cleared at the end.
    EXPECT_EQ(status.values, (std::vector<std::string>{"", "1/4 \u00B7 9:16 \u00B7 original", "2/4 \u00B7 9:16 \u00B7 es",
                                                       "3/4 \u00B7 1:1 \u00B7 original", "4/4 \u00B7 1:1 \u00B7 es", ""}));
    // The last output is the last job's file; its name puts the language before the aspect suffix.
    EXPECT_EQ(s.lastOutput(), folder / "final_es_1x1.mp4");

    status.values.clear();
    progress.values.clear();
    s.exportCurrent();
    ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }));
    // A single export never touches the status line, and its progress is only 0 and then the
    // fake's 0.5.
    EXPECT_TRUE(status.values.empty());
    EXPECT_EQ(progress.values, (std::vector<double>{0, 0.5}));
    EXPECT_EQ(s.lastOutput(), folder / "final.mp4");
    EXPECT_EQ(s.phase(), Phase::done);
}

// A missing or unparsable file gives a default `Json`, so checks such as `is_array` fail instead
// of dereferencing an empty optional.
Json readJsonFile(const fs::path& file)
{
    return parseJson(readFileBytes(file).value_or("")).value_or(Json());
}

// Returns {0, 0} when the file does not open or has no video track, so a size check reports a
// mismatch.
std::pair<int, int> videoSize(const fs::path& file)
{
    auto asset = MediaAsset::open(file);
    if (!asset) return {0, 0};
    auto track = (*asset)->firstTrack(MediaType::video);
    if (!track) return {0, 0};
    return {track->info().width, track->info().height};
}

// Any dot-file or any name containing "tmp" counts, so a project file with "tmp" in its name would
// also be reported.
bool leftoverTemporaryFiles(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || name.find("tmp") != std::string::npos) return true;
    }
    return false;
}

// Four real renders. Each file must have its aspect's size, the manifest must list the jobs in run
// order, and each job must use the project as it stood when the batch started.
TEST(ExportBatch, WritesEveryFileAtItsAspectWithTheManifestInRunOrder)
{
    ProjectHarness h;
    auto folder = h.addProject();
    addCurrentDub(folder, "es");
    RenderRecorder recorder;
    recorder.real = true;
    h.exportRender = recorder.function();
    auto& s = h.make();
    ASSERT_TRUE(h.open(folder));
    // A stored layout for 9:16 only; 1:1 takes the canvas's placement.
    AspectLayout stored = aspectLayout(s.params());
    // Only 9:16 has a stored layout with a changed `scrFX`, so `calls[0]` must carry 0.3 while the
    // 1:1 job (`calls[2]`) carries the canvas value.
    stored.scrFX = 0.3;
    s.aspectLayouts = {{"9:16", stored}};
    const RenderParams canvas = s.params();
    const auto segmentsAtStart = s.segments();

    s.exportAll({"9:16", "1:1"}, std::vector<std::string>{"original", "es"});
    // The batch is still rendering when `exportAll` returns, so the edits below happen while jobs
    // remain.
    ASSERT_EQ(s.phase(), Phase::rendering);
    // Edits while the batch runs reach nothing it writes.
    RenderParams edited = s.params();
    edited.scrFX = 0.9;
    edited.canvasAspect = "4:5";
    // Aspect, placement, zoom segments and slices all change mid-batch; each recorded call must
    // still show the starting segments and the single starting slice.
    s.params = edited;
    s.segments = {};
    s.slices = {};
    ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }, std::chrono::minutes(10)));

    ASSERT_EQ(s.phase(), Phase::done) << s.errorMessage().value_or("");
    EXPECT_EQ(s.lastOutput(), folder / "final_es_1x1.mp4");
    EXPECT_EQ(videoSize(folder / "final_9x16.mp4"), std::make_pair(1080, 1920));
    EXPECT_EQ(videoSize(folder / "final_es_9x16.mp4"), std::make_pair(1080, 1920));
    EXPECT_EQ(videoSize(folder / "final_1x1.mp4"), std::make_pair(1080, 1080));
    EXPECT_EQ(videoSize(folder / "final_es_1x1.mp4"), std::make_pair(1080, 1080));
    const Json manifest = readJsonFile(folder / "export-manifest-v3.json");
    ASSERT_TRUE(manifest.is_array());
    ASSERT_EQ(manifest.size(), 4u);
    // Index 1 is the second job, 9:16 in Spanish, and index 2 the third, 1:1 in the original
    // language.
    EXPECT_EQ(manifest[1], Json({{"aspect", "9:16"}, {"fileSuffix", "_9x16"}, {"language", "es"}}));
    EXPECT_EQ(manifest[2], Json({{"aspect", "1:1"}, {"fileSuffix", "_1x1"}, {"language", "original"}}));
    EXPECT_FALSE(leftoverTemporaryFiles(folder));

    const auto calls = recorder.taken();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_DOUBLE_EQ(calls[0].params.scrFX, 0.3);
    EXPECT_DOUBLE_EQ(calls[2].params.scrFX, canvas.scrFX);
    EXPECT_EQ(calls[2].params.canvasAspect, "1:1");
    for (const auto& call : calls) {
        EXPECT_EQ(call.segments, segmentsAtStart);
        EXPECT_EQ(call.slices.size(), 1u);
    }
}

TEST(ExportBatch, AFailingThirdJobKeepsTheFirstFilesAndWritesNoManifest)
{
    ProjectHarness h;
    auto folder = h.addProject();
    addCurrentDub(folder, "es");
    RenderRecorder recorder;
    recorder.real = true;
    // Before the third render (index 2, 1:1 original) the recording is replaced with text, so that
    // job fails and the first two files stay.
    recorder.beforeRender = [&folder](std::size_t call) {
        if (call == 2) writeText(folder / "raw.mov", "no longer a movie");
    };
    h.exportRender = recorder.function();
    auto& s = h.make();
    ASSERT_TRUE(h.open(folder));
    // A prior output that a failed batch must leave in place.
    s.lastOutput = folder / "earlier.mp4";

    s.exportAll({"9:16", "1:1"}, std::vector<std::string>{"original", "es"});
    ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }, std::chrono::minutes(10)));
    EXPECT_EQ(s.phase(), Phase::recorded);
    ASSERT_TRUE(s.errorMessage());
    EXPECT_TRUE(s.errorMessage()->starts_with("Export failed: ")) << *s.errorMessage();
    EXPECT_EQ(s.exportBatchStatus(), "");
    EXPECT_EQ(s.lastOutput(), folder / "earlier.mp4");
    EXPECT_TRUE(fs::exists(folder / "final_9x16.mp4"));
    EXPECT_TRUE(fs::exists(folder / "final_es_9x16.mp4"));
    EXPECT_FALSE(fs::exists(folder / "final_1x1.mp4"));
    EXPECT_FALSE(fs::exists(folder / "final_es_1x1.mp4"));
    EXPECT_FALSE(fs::exists(folder / "export-manifest-v3.json"));
    EXPECT_FALSE(leftoverTemporaryFiles(folder));
    // Three calls: the batch stops at the failing job and never asks for the fourth.
    EXPECT_EQ(recorder.taken().size(), 3u);
}

TEST(ExportBatch, QuittingMidExportLeavesNoFileAndKeepsTheEarlierOne)
{
    ProjectHarness h;
    // Long enough that the encoder is still at work when the quit comes.
    ProjectFixtureRecipe recipe;
    recipe.seconds = 4;
    recipe.aux = false;
    const auto folder = h.root() / "rec_long";
    ASSERT_TRUE(makeProjectFixture(folder, recipe));
    // An earlier export that an interrupted run must not replace.
    writeText(folder / "final.mp4", "an earlier export");
    // Atomic because the progress callback runs on the export worker while the test polls on its
    // own thread.
    std::atomic<bool> encoding = false;
    h.exportRender = [&encoding](const fs::path& dir, const RenderParams& p, const std::vector<ZoomSegment>& segments,
                                 const std::vector<ClipSlice>& slices, const std::string& language,
                                 const std::string& suffix, const std::function<void(double)>& onProgress,
                                 std::stop_token stop) {
        // Renders for real and flags that the encoder has reported progress, so the quit is known
        // to come mid-encode.
        return render(dir, p, segments, slices, language, suffix,
                      [&](double f) {
                          encoding = true;
                          onProgress(f);
                      },
                      stop);
    };
    auto& s = h.make();
    ASSERT_TRUE(h.open(folder));
    s.exportCurrent();
    ASSERT_TRUE(s.exportRunning());
    ASSERT_TRUE(waitFor([&] { return encoding.load(); }));
    // Destroying the state while encoding must leave "final.mp4" holding its earlier bytes and
    // leave no temporary file in the folder.
    h.state.reset();  // the quit: stops and joins the export worker

    EXPECT_EQ(readFileBytes(folder / "final.mp4").value_or(""), "an earlier export");
    EXPECT_FALSE(leftoverTemporaryFiles(folder));
}

}  // namespace
}  // namespace zv::testing
