// Tesseract with its English data. One engine per calling thread, kept for
// the thread's life; Tesseract's own worker threads are limited to one,
// since they make recognition many times slower on a busy machine.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <memory>

#include "platform/ocr.h"

extern "C" void omp_set_num_threads(int);

namespace ocr {
namespace {

constexpr const char* kInstallHint =
    "text recognition is not available: Tesseract 5 with its English data is needed "
    "(Debian: apt-get install tesseract-ocr tesseract-ocr-eng)";

struct Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;
    Engine() {
        ready = api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
        // Tesseract's diagnostics ("Estimating resolution as ...") would land
        // on the error stream of whoever calls.
        api.SetVariable("debug_file", "/dev/null");
    }
    ~Engine() { api.End(); }
};

Engine& engine() {
    thread_local Engine e;
    return e;
}

}  // namespace

std::string _ocr_text(const window::RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        throw OcrError("text recognition got an empty or inconsistent image");
    }
    omp_set_num_threads(1);
    Engine& e = engine();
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
