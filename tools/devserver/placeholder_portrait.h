#pragma once
// A deterministic placeholder portrait drawn from the prompt's fields, so the
// whole flow (preview, backup, formatting, installation) can be seen without
// an image model. Background, skin, hair, shirt colours and silhouette follow
// the fields; the seed varies small details; the picture says plainly that it
// is a placeholder.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace placeholder_portrait {

// The shapes image models return.
inline constexpr QSize PORTRAIT{1024, 1536};
inline constexpr QSize SQUARE{1024, 1024};

// `prompt` is the prompt text as the service receives it: a JSON object of
// prompt fields, or any plain text (then searched for the same words).
QImage render(const QString& prompt, std::optional<qint64> seed, QSize size);

// "png" or "jpeg".
QByteArray encode(const QImage& image, const QByteArray& format);

}  // namespace placeholder_portrait
