#include "render/dnn_person_segmenter.h"

#include "base/file_io.h"
#include "render/dnn_fast_layers.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <system_error>
#include <vector>

namespace zv {

namespace fs = std::filesystem;

namespace {

// The two networks: the general one, and one for wide pictures that sees the same width with
// fewer rows (56 % of the pixels, and so of the time). A 4:3 picture keeps the general network:
// the wide one, stretched onto it, misses people.
struct NetworkShape {
    int width, height;  // input and output size
};
constexpr NetworkShape kGeneral{256, 256};
constexpr NetworkShape kLandscape{256, 144};
constexpr double kLandscapeFrom = 1.5;  // picture width ÷ height from which the wide one runs
// The general network is fully convolutional: it takes any number of rows in steps of its
// coarsest grid. A picture wider than high keeps its shape at the full 256 columns with fewer
// rows: a 4:3 camera runs at 256 × 192, in three quarters of the square's time, and its people
// are not squeezed (masks agree with the square's to an intersection over union of ~0.97 on
// photographs of people, and mark less of pictures without any).
constexpr int kGeneralGrid = 16;
constexpr NetworkShape kGeneralFourThree{256, 192};

constexpr float kPersonLevel = 0.5f;       // probability from which a pixel counts as person
constexpr double kMinPersonShare = 0.02;   // smallest marked share of the picture worth a look
constexpr int kFaceSearchWidth = 160;      // the face search runs on the marked region scaled to this
constexpr double kFaceSearchHeight = 0.8;  // ... down to this many widths below the region's top
// A face's centre lies in this upper share of the marked region's height: a head sits on its
// shoulders. Lower "faces" are the cascade's false finds in the fur or the folds of a wide region.
constexpr double kFaceCentreDepth = 0.55;
constexpr int kMinFace = 20;               // face sizes searched, pixels of the scaled region
constexpr int kMaxFace = 120;
constexpr double kFaceScaleStep = 1.1;
constexpr int kFaceNeighbours = 2;        // overlapping detections a face needs
// A face found in a marked region vouches for the marked regions of the next pictures that cover
// nearly the same pixels (and still the face centre) for this many pictures; then the face is
// searched again, about once a second of a 30 fps camera. Camera frames in a row barely differ, and
// the search costs half the network's time when it runs.
constexpr double kSameRegion = 0.8;       // intersection over union of the marked pixels
constexpr int kFaceReuses = 29;
// Pictures whose masks are kept (or being made) for the same picture seen again: a camera slower
// than the output repeats its frames, and the export's workers compose neighbouring frames at
// the same time.
constexpr size_t kRememberedPictures = 6;

// One network and one face detector: neither may be used by two threads at once.
struct Worker {
    cv::dnn::Net net;
    cv::CascadeClassifier faces;
    cv::Mat input;  // the network's input, 1 × 3 × height × width, reused from picture to picture
};

cv::Size sizeOf(const NetworkShape& shape)
{
    return {shape.width, shape.height};
}

// The general network's input for a picture of `width` × `height` (narrower than kLandscapeFrom).
NetworkShape generalShape(int width, int height)
{
    const double rows = double(kGeneral.width) * height / width;
    return {kGeneral.width, std::clamp(int(std::lround(rows / kGeneralGrid)) * kGeneralGrid, kGeneralGrid, kGeneral.height)};
}

std::unique_ptr<Worker> makeWorker(const std::string& model, const std::string& cascade, std::string& why)
{
    auto worker = std::make_unique<Worker>();
    installFastDnnLayers();
    try {
        worker->net = cv::dnn::readNetFromONNX(model.data(), model.size());
        if (worker->net.empty()) {
            why = "the network could not be read";
            return nullptr;
        }
        worker->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        worker->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        cv::FileStorage storage(cascade, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        if (!storage.isOpened() || !worker->faces.read(storage.getFirstTopLevelNode()) || worker->faces.empty()) {
            why = "the face cascade could not be read";
            return nullptr;
        }
    } catch (const cv::Exception& e) {
        why = e.what();
        return nullptr;
    }
    return worker;
}

// `picture` scaled to `size`. Area averaging is slow for odd ratios but exact halving is fast: a
// picture of more than twice the size is first brought to twice the size, then halved.
cv::Mat shrunk(const cv::Mat& picture, cv::Size size)
{
    cv::Mat out;
    if (picture.cols >= 2 * size.width && picture.rows >= 2 * size.height) {
        cv::Mat twice;
        cv::resize(picture, twice, size * 2, 0, 0, cv::INTER_LINEAR);
        cv::resize(twice, out, size, 0, 0, cv::INTER_AREA);
    } else {
        cv::resize(picture, out, size, 0, 0, cv::INTER_LINEAR);
    }
    return out;
}

// The network's input value of each 8-bit level. Made by the very operations by which
// cv::dnn::blobFromImage scales a picture, so that a picture gives the same input as through it.
const std::array<float, 256>& inputLevels()
{
    static const std::array<float, 256> levels = [] {
        cv::Mat ramp(1, 256, CV_8U);
        for (int i = 0; i < 256; ++i) ramp.at<uint8_t>(i) = uint8_t(i);
        cv::Mat scaled;
        ramp.convertTo(scaled, CV_32F);
        scaled -= cv::Scalar::all(0);
        scaled *= 1.0 / 255.0;
        std::array<float, 256> out{};
        std::copy_n(scaled.ptr<float>(), 256, out.begin());
        return out;
    }();
    return levels;
}

// The red, green and blue planes of `rgba` (the network's size) as the network takes them, into
// `blob`, which keeps its allocation from call to call: blobFromImage and the colour conversion
// before it allocated about 1 MB a call, and spent more time in page faults than in converting.
void fillInput(const cv::Mat& rgba, cv::Mat& blob)
{
    const int width = rgba.cols, height = rgba.rows;
    const int shape[] = {1, 3, height, width};
    blob.create(4, shape, CV_32F);
    const std::array<float, 256>& level = inputLevels();
    float* planes[3] = {blob.ptr<float>(0, 0), blob.ptr<float>(0, 1), blob.ptr<float>(0, 2)};
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = rgba.ptr<uint8_t>(y);
        float* r = planes[0] + size_t(y) * width;
        float* g = planes[1] + size_t(y) * width;
        float* b = planes[2] + size_t(y) * width;
        for (int x = 0; x < width; ++x, p += 4) {
            r[x] = level[p[0]];
            g[x] = level[p[1]];
            b[x] = level[p[2]];
        }
    }
}

// The network's probabilities for `rgba` (a view of the picture, rows from the top), `size`: a
// view of the network's output, valid until the worker's next picture.
cv::Mat personProbability(Worker& worker, const cv::Mat& rgba, cv::Size size)
{
    fillInput(shrunk(rgba, size), worker.input);
    worker.net.setInput(worker.input);
    const cv::Mat out = worker.net.forward();
    if (out.total() != size_t(size.area()) || out.type() != CV_32F || !out.isContinuous()) return {};
    return out.reshape(1, {size.height, size.width});
}

// Centres (network pixels) of the frontal faces in the upper part of `box` (network pixels, of a
// network output of `size`) of the picture `rgba`.
std::vector<cv::Point> faceCentres(Worker& worker, const cv::Mat& rgba, cv::Size size, const cv::Rect& box)
{
    const double sx = double(rgba.cols) / size.width, sy = double(rgba.rows) / size.height;
    const double width = box.width * sx;
    const double height = std::min(box.height * sy, width * kFaceSearchHeight);
    const cv::Rect region =
        cv::Rect(int(box.x * sx), int(box.y * sy), int(std::ceil(width)), int(std::ceil(height))) &
        cv::Rect(0, 0, rgba.cols, rgba.rows);
    if (region.width < 8 || region.height < 8) return {};

    const double s = double(kFaceSearchWidth) / region.width;
    const cv::Size searchSize(kFaceSearchWidth, std::max(1, int(std::lround(region.height * s))));
    cv::Mat search;
    cv::cvtColor(shrunk(rgba(region), searchSize), search, cv::COLOR_RGBA2GRAY);
    cv::equalizeHist(search, search);

    std::vector<cv::Rect> faces;
    worker.faces.detectMultiScale(search, faces, kFaceScaleStep, kFaceNeighbours, 0, cv::Size(kMinFace, kMinFace), cv::Size(kMaxFace, kMaxFace));
    std::vector<cv::Point> centres;
    for (const cv::Rect& f : faces) {
        const double px = region.x + (f.x + f.width / 2.0) / s;
        const double py = region.y + (f.y + f.height / 2.0) / s;
        if (py / sy > box.y + kFaceCentreDepth * box.height) continue;
        centres.emplace_back(std::clamp(int(px / sx), 0, size.width - 1), std::clamp(int(py / sy), 0, size.height - 1));
    }
    return centres;
}

// The mask of the marked regions of `probability` that hold one of the faces, or an empty matrix.
cv::Mat keepPeople(const cv::Mat& probability, const cv::Mat& marked, const std::vector<cv::Point>& faces)
{
    cv::Mat labels;
    cv::connectedComponents(marked, labels, 8, CV_32S);
    std::vector<int> kept;
    for (const cv::Point& c : faces)
        if (const int label = labels.at<int>(c); label > 0) kept.push_back(label);
    if (kept.empty()) return {};

    cv::Mat keep(labels.size(), CV_8U, cv::Scalar(0));
    for (int label : kept) keep.setTo(255, labels == label);
    // Keep the soft edge just outside the 0.5 line too.
    cv::dilate(keep, keep, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
    cv::Mat mask(probability.size(), CV_32F, cv::Scalar(0));
    probability.copyTo(mask, keep);
    return mask;
}

// Intersection over union of two masks of the same size.
double overlap(const cv::Mat& a, const cv::Mat& b)
{
    const int both = cv::countNonZero(a & b);
    return both > 0 ? double(both) / cv::countNonZero(a | b) : 0;
}

bool samePixels(const Image& a, const Image& b)
{
    if (a.extent() != b.extent()) return false;
    const cv::Mat x = a.mat(), y = b.mat();
    const size_t rowBytes = size_t(x.cols) * x.elemSize();
    for (int r = 0; r < x.rows; ++r)
        if (std::memcmp(x.ptr(r), y.ptr(r), rowBytes) != 0) return false;
    return true;
}

class DnnPersonSegmenter final : public PersonSegmenter {
public:
    DnnPersonSegmenter(std::array<std::string, 2> models, std::string cascade, std::array<std::unique_ptr<Worker>, 2> first)
        : models_(std::move(models)), cascade_(std::move(cascade))
    {
        for (size_t m = 0; m < first.size(); ++m) idle_[m].push_back(std::move(first[m]));
    }

    std::optional<Image> personMask(const Image& image) const override
    {
        if (image.isNull() || image.width() < 8 || image.height() < 8) return std::nullopt;
        std::promise<std::optional<Image>> promise;
        std::shared_ptr<Seen> mine;
        {
            std::unique_lock lock(mutex_);
            for (const std::shared_ptr<Seen>& s : seen_)
                if (samePixels(s->picture, image)) {
                    const MaskFuture known = s->mask;
                    lock.unlock();
                    const std::optional<Image>& mask = known.get();  // waits while another thread makes it
                    return mask ? std::optional<Image>(mask->clone()) : std::nullopt;
                }
            // Others compare with the caller's picture while this mask is made, with a copy after.
            mine = std::make_shared<Seen>(Seen{image, promise.get_future().share()});
            seen_.push_front(mine);
            if (seen_.size() > kRememberedPictures) {
                if (seen_.back()->picture.buffer().unique()) spare_ = std::move(seen_.back()->picture);
                seen_.pop_back();
            }
        }
        std::optional<Image> mask;
        try {
            mask = segmentWithAWorker(image);
        } catch (...) {
            promise.set_exception(std::current_exception());
            forget(mine);
            throw;
        }
        promise.set_value(mask ? std::optional<Image>(mask->clone()) : std::nullopt);
        Image copy;
        {
            std::lock_guard lock(mutex_);
            copy = std::move(spare_);
        }
        copy.prepare(image.extent(), false);  // a new allocation only when the size changed
        image.mat().copyTo(copy.mat());
        std::lock_guard lock(mutex_);
        mine->picture = std::move(copy);
        return mask;
    }

private:
    // A face seen in one picture, standing for the marked region around it in the next ones.
    struct Sighting {
        cv::Mat marked;                 // the marked pixels, network pixels
        std::vector<cv::Point> faces;   // face centres, network pixels
        int reusesLeft = 0;
    };

    // A picture segmented lately (or being segmented) and its mask, none when it shows nobody.
    using MaskFuture = std::shared_future<std::optional<Image>>;
    struct Seen {
        Image picture;
        MaskFuture mask;
    };

    std::optional<Image> segmentWithAWorker(const Image& image) const
    {
        const size_t model = image.width() >= kLandscapeFrom * image.height() ? 1 : 0;
        std::unique_ptr<Worker> worker = borrow(model);
        if (!worker) return std::nullopt;
        std::optional<Image> mask;
        const NetworkShape shape = model == 1 ? kLandscape : generalShape(image.width(), image.height());
        auto run = [&] { mask = segment(*worker, sizeOf(shape), image); };
        try {
            if (shared_.load(std::memory_order_relaxed)) {
                // OpenCV runs a loop of one step on the calling thread, and every parallel loop
                // started inside one (the network's layers, the scaling, the face search) as
                // well, instead of handing parts to its threads, which would only take cores
                // from the other callers and spin while waiting for them.
                cv::parallel_for_(cv::Range(0, 1), [&](const cv::Range&) { run(); });
            } else {
                run();
            }
        } catch (const cv::Exception&) {
            mask.reset();  // a failed segmentation is a frame without a person
        }
        giveBack(model, std::move(worker));
        return mask;
    }

    void forget(const std::shared_ptr<Seen>& entry) const
    {
        std::lock_guard lock(mutex_);
        std::erase(seen_, entry);
    }

    // The mask of `image` by a network of `size`.
    std::optional<Image> segment(Worker& worker, cv::Size size, const Image& image) const
    {
        const cv::Mat rgba = image.mat();
        const cv::Mat probability = personProbability(worker, rgba, size);
        if (probability.empty()) return std::nullopt;
        const cv::Mat marked = probability > kPersonLevel;
        if (cv::countNonZero(marked) < kMinPersonShare * size.area()) return std::nullopt;
        std::vector<cv::Point> faces = facesStillThere(marked);
        if (faces.empty()) {
            faces = faceCentres(worker, rgba, size, cv::boundingRect(marked));
            noteSighting(marked, faces);
        }
        if (faces.empty()) return std::nullopt;
        const cv::Mat people = keepPeople(probability, marked, faces);
        if (people.empty()) return std::nullopt;

        // At the network's size: the caller scales it onto the picture, which for a large camera
        // picture costs less there (on the picture as it is shown) than here and in every copy.
        cv::Mat grey;
        people.convertTo(grey, CV_8U, 255.0);
        Image out;
        out.prepare(PixelRect{0, 0, size.width, size.height}, false);
        cv::Mat rgbaOut = out.mat();
        cv::cvtColor(grey, rgbaOut, cv::COLOR_GRAY2RGBA);  // opaque grey
        return out;
    }

    // The faces of the last sighting when they may stand for `marked` (none: search again).
    std::vector<cv::Point> facesStillThere(const cv::Mat& marked) const
    {
        std::lock_guard lock(mutex_);
        // A sighting by the other network (the picture changed its shape) stands for nothing.
        if (!sighting_ || sighting_->reusesLeft <= 0 || sighting_->marked.size() != marked.size() ||
            overlap(sighting_->marked, marked) < kSameRegion)
            return {};
        std::vector<cv::Point> faces;
        for (const cv::Point& c : sighting_->faces)
            if (marked.at<uint8_t>(c)) faces.push_back(c);
        if (!faces.empty()) --sighting_->reusesLeft;
        return faces;
    }

    void noteSighting(const cv::Mat& marked, const std::vector<cv::Point>& faces) const
    {
        std::lock_guard lock(mutex_);
        if (faces.empty())
            sighting_.reset();
        else
            sighting_ = Sighting{marked.clone(), faces, kFaceReuses};
    }

    // A worker of `model` (0 general, 1 landscape).
    std::unique_ptr<Worker> borrow(size_t model) const
    {
        {
            std::lock_guard lock(mutex_);
            if (!idle_[model].empty()) {
                std::unique_ptr<Worker> worker = std::move(idle_[model].back());
                idle_[model].pop_back();
                return worker;
            }
        }
        // Another thread is segmenting: one more worker. From now on the callers run side by side
        // (the export's frame workers), and the network's layers, handed to OpenCV's threads,
        // would only take cores from the other callers and wait for them.
        shared_.store(true, std::memory_order_relaxed);
        std::string why;
        return makeWorker(models_[model], cascade_, why);
    }

    void giveBack(size_t model, std::unique_ptr<Worker> worker) const
    {
        std::lock_guard lock(mutex_);
        idle_[model].push_back(std::move(worker));
    }

    const std::array<std::string, 2> models_;  // the general and the landscape network
    const std::string cascade_;
    mutable std::atomic<bool> shared_ = false;  // callers have overlapped: networks run on their thread
    mutable std::mutex mutex_;  // guards the four below
    mutable std::array<std::vector<std::unique_ptr<Worker>>, 2> idle_;
    mutable std::optional<Sighting> sighting_;
    mutable std::deque<std::shared_ptr<Seen>> seen_;  // newest first
    // The picture of the last forgotten entry, whose pixels hold the next copy: a fresh buffer
    // for each copy cost a quarter of the network's time at 1280 × 720, mostly in page faults.
    mutable Image spare_;
};

bool isRegularFile(const fs::path& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

}  // namespace

std::unique_ptr<PersonSegmenter> makeDnnPersonSegmenter(const PersonModelFiles& files, std::string* why)
{
    auto failed = [&](std::string r) -> std::unique_ptr<PersonSegmenter> {
        if (why) *why = std::move(r);
        return nullptr;
    };
    if (files.model.empty()) return failed("no segmentation model is installed");
    if (files.landscapeModel.empty()) return failed("no landscape segmentation model is installed");
    if (files.faceCascade.empty()) return failed("no face cascade is installed");
    Result<std::string> cascade = readFileBytes(files.faceCascade);
    if (!cascade) return failed("cannot read " + files.faceCascade.string() + ": " + cascade.error().description);

    const fs::path paths[] = {files.model, files.landscapeModel};
    const std::vector<NetworkShape> shapes[] = {{kGeneral, kGeneralFourThree}, {kLandscape}};
    std::array<std::string, 2> models;
    std::array<std::unique_ptr<Worker>, 2> workers;
    for (size_t m = 0; m < models.size(); ++m) {
        const std::string name = paths[m].string();
        Result<std::string> model = readFileBytes(paths[m]);
        if (!model) return failed("cannot read " + name + ": " + model.error().description);
        std::string reason;
        std::unique_ptr<Worker> worker = makeWorker(*model, *cascade, reason);
        if (!worker) return failed(name + ": " + reason);
        for (const NetworkShape& shape : shapes[m]) {
            try {
                // The network must take one picture of each shape it is given and give one
                // probability per pixel.
                worker->net.setInput(
                    cv::dnn::blobFromImage(cv::Mat(shape.height, shape.width, CV_8UC3, cv::Scalar(0)), 1.0 / 255.0));
                const cv::Mat out = worker->net.forward();
                if (out.total() != size_t(shape.width) * shape.height || out.type() != CV_32F)
                    return failed(name + " is not a " + std::to_string(shape.width) + " × " +
                                  std::to_string(shape.height) + " person segmentation network");
            } catch (const cv::Exception& e) {
                return failed(name + " does not take " + std::to_string(shape.width) + " × " +
                              std::to_string(shape.height) + " pictures: " + e.what());
            }
        }
        models[m] = std::move(*model);
        workers[m] = std::move(worker);
    }
    return std::make_unique<DnnPersonSegmenter>(std::move(models), std::move(*cascade), std::move(workers));
}

PersonModelFiles installedPersonModelFiles()
{
    // Both networks come from the same folder: the first that holds the general one.
    const fs::path name = "selfie_segmentation.onnx";
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) candidates.push_back(program.parent_path().parent_path() / "share/zorvella/models" / name);
#ifdef ZV_INSTALL_MODEL_DIR
    candidates.push_back(fs::path(ZV_INSTALL_MODEL_DIR) / name);
#endif
#ifdef ZV_BUILD_MODEL_DIR
    candidates.push_back(fs::path(ZV_BUILD_MODEL_DIR) / name);
#endif
    PersonModelFiles files;
    for (const fs::path& c : candidates)
        if (isRegularFile(c)) {
            files.model = c;
            if (const fs::path wide = c.parent_path() / "selfie_segmentation_landscape.onnx"; isRegularFile(wide))
                files.landscapeModel = wide;
            break;
        }
#ifdef ZV_FACE_CASCADE
    if (isRegularFile(ZV_FACE_CASCADE)) files.faceCascade = ZV_FACE_CASCADE;
#endif
    return files;
}

std::unique_ptr<PersonSegmenter> makeInstalledPersonSegmenter()
{
    return makePersonSegmenterOrDefault(installedPersonModelFiles());
}

std::unique_ptr<PersonSegmenter> makePersonSegmenterOrDefault(const PersonModelFiles& files)
{
    std::string why;
    if (std::unique_ptr<PersonSegmenter> segmenter = makeDnnPersonSegmenter(files, &why)) return segmenter;
    static std::atomic<bool> said = false;
    if (!said.exchange(true))
        qWarning("Person cut-out unavailable (%s); the camera box keeps its ordinary shape.", why.c_str());
    return makeDefaultPersonSegmenter();
}

}  // namespace zv
