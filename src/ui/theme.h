#pragma once
// The application's one look: the dark style sheet and the line icons that
// are painted at run time in any colour, so no icon depends on image files
// or on the system's fonts.
#include <QDialogButtonBox>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>

namespace theme {

extern const QString DARK;

// A 40×40 image of the icon `kind` drawn in `colour`; fully transparent for
// a kind it does not know.
QImage _icon_image(const QString& kind, const QString& colour = QStringLiteral("#e6e6e6"));

QIcon mkicon(const QString& kind, const QString& colour = QStringLiteral("#e6e6e6"));

// Takes the platform's icons off a button box's buttons: the look has no
// icons on dialog buttons.
void _plain_buttons(QDialogButtonBox* box);

// The interface font: Segoe UI where it is installed, else DejaVu Sans, which
// every Debian desktop has and which covers Latin, Greek, Cyrillic, Arabic and
// Hebrew. `points` 0 keeps the default size.
QFont ui_font(int points = 0, bool bold = false);

}  // namespace theme
