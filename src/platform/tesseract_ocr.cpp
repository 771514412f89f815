// Tesseract with its English data, the same engine on every system. Engines
// are kept for reuse, one per concurrent caller, since loading the model
// takes a while and the threads that read the screen come and go; where
// Tesseract was built with OpenMP its worker threads are limited to one,
// since they make recognition many times slower on a busy machine.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/known_folders.h"
#include "platform/narrow_path.h"
#include "platform/ocr.h"

#if KOVRAL_TESSERACT_OPENMP
extern "C" void omp_set_num_threads(int);
#endif

namespace ocr {
namespace {

#ifdef _WIN32
// The Windows edition ships the engine and its data in the program folder.
constexpr const char* kInstallHint =
    "text recognition is not available: its English data (tessdata\\eng.traineddata in the program folder) "
    "is missing or unreadable; install the program again";
#else
constexpr const char* kInstallHint =
    "text recognition is not available: Tesseract 5 with its English data is needed "
    "(Debian: apt-get install tesseract-ocr tesseract-ocr-eng)";
#endif

// The language data: TESSDATA_PREFIX when set, else a tessdata folder
// shipped beside the program, else the folder the library was built with (a
// system installation). Tesseract opens its files with fopen, so the folder
// goes in the form fopen takes here: on Windows a narrow path in the ANSI
// code page, which the UTF-8 name of a folder such as "Jürgen" is not.
std::string data_path() {
    std::string folder;
    if (auto prefix = known_folders::env("TESSDATA_PREFIX")) {
        folder = *prefix;
    } else {
        const std::string program = known_folders::program_dir();
        const std::filesystem::path shipped =
            std::filesystem::path(std::u8string(program.begin(), program.end())) / "tessdata";
        std::error_code ec;
        if (std::filesystem::is_regular_file(shipped / "eng.traineddata", ec)) {
            const std::u8string path = shipped.u8string();
            folder.assign(path.begin(), path.end());
        }
    }
    return narrow_path::of(folder).value_or(folder);
}

struct Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;
    Engine() {
        // Leptonica's notes would land on the error stream of whoever calls:
        // a build without an image format names the one it lacks at every start.
        setMsgSeverity(L_SEVERITY_NONE);
        const std::string path = data_path();
        ready = api.Init(path.empty() ? nullptr : path.c_str(), "eng", tesseract::OEM_LSTM_ONLY) == 0;
        // Tesseract's diagnostics ("Estimating resolution as ...") would land
        // on the error stream of whoever calls.
        api.SetVariable("debug_file", "/dev/null");
    }
    ~Engine() { api.End(); }
};

// Not thread-local: on Windows (MinGW's emulated TLS) a thread-local object
// is destroyed after its storage has been freed, and that corrupts the heap.
class EnginePool {
public:
    std::unique_ptr<Engine> take() {
        {
            std::lock_guard lock(_mutex);
            if (!_idle.empty()) {
                std::unique_ptr<Engine> e = std::move(_idle.back());
                _idle.pop_back();
                return e;
            }
        }
        return std::make_unique<Engine>();
    }
    void give_back(std::unique_ptr<Engine> e) {
        std::lock_guard lock(_mutex);
        _idle.push_back(std::move(e));
    }

private:
    std::mutex _mutex;
    std::vector<std::unique_ptr<Engine>> _idle;
};

// Lives until the process ends: an engine destroyed after Tesseract's own
// statics would hand its dictionaries back to a cache that is gone.
EnginePool& pool() {
    static auto* p = new EnginePool;
    return *p;
}

// An engine for one recognition, back to the pool afterwards. One that could
// not load its data is dropped, so that a later call tries again.
class Lease {
public:
    Lease() : _engine(pool().take()) {}
    ~Lease() {
        if (_engine->ready) {
            pool().give_back(std::move(_engine));
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Engine& operator*() const { return *_engine; }

private:
    std::unique_ptr<Engine> _engine;
};

}  // namespace

std::string _ocr_text(const window::RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        throw OcrError("text recognition got an empty or inconsistent image");
    }
#if KOVRAL_TESSERACT_OPENMP
    omp_set_num_threads(1);
#endif
    const Lease lease;
    Engine& e = *lease;
    if (!e.ready) {
        throw OcrError(kInstallHint);
    }
    e.api.SetPageSegMode(tesseract::PSM_AUTO);
    e.api.SetImage(image.rgb.data(), image.width, image.height, 3, image.width * 3);
    std::unique_ptr<char[]> text(e.api.GetUTF8Text());
    e.api.Clear();
    if (!text) {
        throw OcrError("text recognition failed on the captured window");
    }
    return std::string(text.get());
}

}  // namespace ocr
