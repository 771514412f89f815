#pragma once
// Text folded to the letters it is compared by: people's and clubs' names are
// written with every accent and national letter, while recognised screen text
// and the club table often hold them plain. Accents fall away through
// compatibility decomposition; the Latin letters that have no decomposition
// (ø, ł, đ, ð, þ, æ, œ, ß, ı) are spelled as their usual plain form.
#include <QString>

namespace text_fold {

// Compatibility decomposition, combining marks dropped, lower case, and
// ø→o, ł→l, đ→d, ð→d, þ→th, æ→ae, œ→oe, ß→ss, ı→i.
QString fold(const QString& text);

}  // namespace text_fold
