#pragma once
// The two export runs: a batch (one file per aspect and audio language, strictly one after
// another) and a single file of the current canvas.
//
// Threads: a run's body runs on the export worker over values captured when it started; it
// reaches the state only through `post`, which queues an update to the main thread where it
// runs while the state exists and still has the project the run started with. Updates arrive
// in the order they were posted.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "model/timeline/timeline_document.h"

namespace zv {

struct ExportBatchInput {
    std::vector<V3ExportJob> jobs;
    RenderParams params;
    std::map<std::string, AspectLayout> aspectLayouts;
    std::filesystem::path projectDir;
    std::vector<ZoomSegment> segments;
    std::vector<ClipSlice> slices;
};

struct SingleExportInput {
    std::filesystem::path projectDir;
    RenderParams params;
    std::vector<ZoomSegment> segments;
    std::vector<ClipSlice> slices;
    std::string audioLanguage;
};

// Format-major: for each aspect, one job per language; the suffix is empty for one aspect,
// else "_" and the aspect with ":" turned into "x".
std::vector<V3ExportJob> exportJobs(const std::vector<std::string>& aspects, const std::vector<std::string>& languages);

// "k/n · aspect · language", k counted from 1.
std::string exportBatchStatusLine(std::size_t index, std::size_t count, const V3ExportJob& job);

// The captured settings with the job's aspect, and that aspect's stored layout when there is one.
RenderParams exportJobParams(const RenderParams& params, const std::map<std::string, AspectLayout>& layouts,
                             const std::string& aspect);

// The batch's body: every job in order, stopping at the first failure; after the last, the
// manifest, then the successful end.
void runExportBatch(const ExportBatchInput& input, const ExportRenderFunction& render, const PostToState& post,
                    std::stop_token stop);
// One job: publishes its status line, then renders it.
Result<ExportOutcome> runExportJob(std::size_t index, const ExportBatchInput& input,
                                           const ExportRenderFunction& render, const PostToState& post,
                                           std::stop_token stop);
// Progress of job `index` of `count` at `fraction`: the batch's bar rises once over all jobs.
void exportProgress(const PostToState& post, std::size_t index, std::size_t count, double fraction);
// "export-manifest-v3.json"; a failure is not reported.
void writeExportManifest(const std::vector<V3ExportJob>& completedJobs, const std::filesystem::path& projectDir);
// `voiceFallbacks`: the languages whose files have the original voice for want of a usable dub,
// told in errorMessage.
void exportDidFinish(const PostToState& post, std::optional<std::filesystem::path> lastFile,
                     std::vector<std::string> voiceFallbacks = {});
void exportDidFail(const PostToState& post, const Error& error);

// The single run's body and its ends; it never touches the batch status line.
void runSingleExport(const SingleExportInput& input, const ExportRenderFunction& render, const PostToState& post,
                     std::stop_token stop);
void singleExportProgress(const PostToState& post, double fraction);
void singleExportDidFinish(const PostToState& post, ExportOutcome outcome);
void singleExportDidFail(const PostToState& post, const Error& error);

}  // namespace zv
