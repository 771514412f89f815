#pragma once
// Text recognition over an image held in memory, English.
#include <stdexcept>
#include <string>

#include "platform/window.h"

namespace ocr {

// The engine cannot be created (missing library or language data) or failed;
// the message says what to install or what went wrong.
struct OcrError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The engine's whole recognised text. Each calling thread gets an engine of
// its own; an engine is never shared between threads. Throws OcrError.
std::string _ocr_text(const window::RgbImage& image);

}  // namespace ocr
