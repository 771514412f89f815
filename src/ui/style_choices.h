#pragma once
// The style selectors' keys as one override record: the main window's
// customise box and the overlay's presets offer the same choices and hand
// them to the portrait records the same way.
#include <QString>
#include <QStringList>

#include "common/json_file.h"

namespace style_choices {

inline const QString CUSTOM_SHIRT = QString::fromUtf8("custom…");
inline const QString DEFAULT = QStringLiteral("(default)");

// "(default)" expression and facial hair are left out, empty backdrop and
// art style fall back to grey and studio, "club colours" becomes "club" and a
// custom shirt counts only when something was typed; club colours are
// trimmed and the blank ones dropped.
ojson overrides(const QString& expression, const QString& backdrop, const QString& art_style, const QString& shirt,
                const QString& custom_shirt, const QStringList& club_colours, const QString& facial_hair);

}  // namespace style_choices
