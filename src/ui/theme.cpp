/*
 * Holds the shared dark style sheet and paints the line icons. An icon request goes from mkicon
 * through _icon_image, which sets up the canvas and pen, to draw, which picks the strokes by kind.
 * The shapes use fixed coordinates on a 40 by 40 canvas, so the canvas size and the numbers in
 * draw must change together. The last two functions adjust dialog buttons and choose the interface
 * font.
 */
#include "ui/theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace theme {

// A rule with # applies to widgets with that object name and outranks the plain rules, state rules
// included. That is why "small" or "ghost" needs its own :disabled rule: its background would
// otherwise beat the one in QPushButton:disabled. A name used here must match the setObjectName
// call exactly.
const QString DARK = QStringLiteral(R"(
QMainWindow, QWidget, QDialog { background: #161a1f; color: #e6e6e6; }
QGroupBox { border: 1px solid #2c333c; border-radius: 8px; margin-top: 12px; padding-top: 10px; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; color: #9aa3ad; font-size: 11px; letter-spacing: 1px; }
QLineEdit, QComboBox, QTextEdit, QPlainTextEdit { background: #212832; border: 1px solid #2c333c; border-radius: 5px; padding: 6px; color: #e6e6e6; }
QLineEdit:focus, QComboBox:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 1px solid #7cc4ff; }
/* centred text said outright: otherwise a wide button parts its text from its icon right to left */
QPushButton { background: #1f6feb; color: white; border: none; border-radius: 6px; padding: 9px 16px; font-weight: bold; text-align: center; }
QPushButton:hover { background: #2a7cf7; }
QPushButton:disabled { background: #242a31; color: #616a74; }
QPushButton#hero { background: #1f6feb; color: white; padding: 12px 16px; font-size: 14px; }
QPushButton#hero:hover { background: #2a7cf7; }
QPushButton#hero:disabled { background: #26313f; color: #69788c; }
QPushButton#install { background: #1f9d3a; color: white; padding: 11px 16px; }
QPushButton#install:hover { background: #27b846; }
QPushButton#install:disabled { background: #242a31; color: #616a74; }
QPushButton#ghost { background: #2c333c; }
QPushButton#ghost:hover { background: #3a434e; }
QPushButton#ghost:disabled { background: #242a31; color: #616a74; }
QPushButton#purge { background: transparent; color: #7a828c; font-size: 11px; font-weight: normal; padding: 5px 8px; text-align: left; border: 1px solid transparent; border-radius: 5px; }
QPushButton#purge:hover { color: #e5484d; border: 1px solid #4a2f33; }
QPushButton#purge:disabled { background: #242a31; color: #616a74; }
QPushButton#small { background: #2c333c; padding: 5px 9px; font-size: 11px; font-weight: normal; }
QPushButton#small:hover { background: #3a434e; }
QPushButton#small:disabled { background: #242a31; color: #616a74; }
QPushButton#promptEye { background: transparent; border: none; padding: 0; }
QPushButton#ingame { background: #20272e; color: #cdd6e0; border: 1px solid #e5484d; padding: 8px 16px; }
QPushButton#ingame:hover { background: #2a1f22; border: 1px solid #ff5c60; color: #ffffff; }
QPushButton#buy { background: #231f17; color: #e0b25a; border: 1px solid #5a4a2c; padding: 8px 14px; }
QPushButton#buy:hover { background: #2b2519; border: 1px solid #8a6d2f; color: #f0c56a; }
QPushButton#advToggle { background: transparent; color: #9aa3ad; border: none; text-align: left; padding: 5px 2px; font-size: 12px; font-weight: normal; }
QPushButton#advToggle:hover { color: #e6e6e6; }
QComboBox#lang { padding: 4px 8px; font-size: 12px; }
QLabel#preview { background: #0f1216; border: 2px dashed #2c333c; border-radius: 8px; color: #8892a0; font-size: 13px; }
QLabel#credits { color: #e0b25a; font-weight: bold; background: #231f17; border: 1px solid #4a3d24; border-radius: 11px; padding: 3px 11px; }
QScrollArea { border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: #3a2b2e; border-radius: 5px; min-height: 26px; }
QScrollBar::handle:vertical:hover { background: #e5484d; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; width: 0; border: none; background: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)");

namespace {

// r is half the length of each stroke: centre (28, 11) with r 4 runs from x 24 to 32 and from y 7
// to 15.
void plus(QPainter& p, QPointF c, qreal r) {
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

// Each segment is x1, y1, x2, y2, with y growing downwards.
void lines(QPainter& p, std::initializer_list<QLineF> segments) {
    for (const QLineF& l : segments) {
        p.drawLine(l);
    }
}

// Draws `kind`; false when it is not one of the set.
bool draw(QPainter& p, const QString& kind, const QColor& colour) {
    // Affects only shapes drawn after the call, so outlines that must stay hollow come before it.
    auto fill = [&] { p.setBrush(colour); };
    if (kind == QLatin1String("wand")) {
        p.drawLine(QPointF(11, 29), QPointF(26, 14));
        plus(p, {28, 11}, 4);
        plus(p, {13, 13}, 3);
        plus(p, {30, 27}, 3);
    } else if (kind == QLatin1String("dice")) {
        p.drawRoundedRect(QRectF(11, 11, 18, 18), 4, 4);
        fill();
        // One value serves as both x and y, which puts the three pips on the diagonal of the
        // square, the middle one at its centre (20, 20).
        for (qreal c : {16.0, 20.0, 24.0}) {
            p.drawEllipse(QPointF(c, c), 1.5, 1.5);
        }
    } else if (kind == QLatin1String("install")) {
        // A shaft with two barbs meeting at its lower end (20, 25), above a base line at y 31.
        lines(p, {{20, 8, 20, 25}, {14, 19, 20, 25}, {26, 19, 20, 25}, {10, 31, 30, 31}});
    } else if (kind == QLatin1String("refresh")) {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 55 degrees and spans 250, to 305, which leaves a gap of 110 degrees on the
        // right; the two lines form the arrowhead near its upper end.
        p.drawArc(QRectF(10, 10, 20, 20), 55 * 16, 250 * 16);
        lines(p, {{29, 7, 30, 13}, {30, 13, 24, 13}});
    } else if (kind == QLatin1String("swap")) {
        // Two arrows of three strokes each, the upper with its tip at (27, 16), the lower pointing
        // back to (13, 24).
        lines(p, {{12, 16, 27, 16},
                  {23, 12, 27, 16},
                  {23, 20, 27, 16},
                  {28, 24, 13, 24},
                  {17, 20, 13, 24},
                  {17, 28, 13, 24}});
    } else if (kind == QLatin1String("folder")) {
        // Six strokes close the outline; the short slanted one from (16, 13) to (18, 16) forms the
        // tab.
        lines(p,
              {{9, 13, 16, 13}, {16, 13, 18, 16}, {18, 16, 31, 16}, {9, 13, 9, 30}, {9, 30, 31, 30}, {31, 30, 31, 16}});
    } else if (kind == QLatin1String("window")) {
        p.drawRoundedRect(QRectF(8, 10, 24, 19), 3, 3);
        // Filled from here on, so the small inner window is solid while the outer frame stays an
        // outline.
        fill();
        p.drawRoundedRect(QRectF(19, 20, 10, 8), 2, 2);
    } else if (kind == QLatin1String("coin")) {
        p.drawEllipse(QRectF(11, 11, 18, 18));
        p.drawLine(QPointF(20, 14), QPointF(20, 26));
    } else if (kind == QLatin1String("wallet")) {
        p.drawRoundedRect(QRectF(8, 12, 24, 17), 3, 3);
        p.drawLine(QPointF(8, 18), QPointF(32, 18));
        fill();
        p.drawEllipse(QPointF(27, 23.5), 1.8, 1.8);
    } else if (kind == QLatin1String("eye")) {
        // The arcs cover 20 to 160 and 200 to 340 degrees of one ellipse, leaving a gap of 40
        // degrees at each corner of the eye.
        p.drawArc(QRectF(8, 12, 24, 16), 20 * 16, 140 * 16);
        p.drawArc(QRectF(8, 12, 24, 16), 200 * 16, 140 * 16);
        fill();
        p.drawEllipse(QPointF(20, 20), 3.2, 3.2);
    } else {
        // Reached before anything is painted, so the canvas stays as it was.
        return false;
    }
    return true;
}

}  // namespace

QImage _icon_image(const QString& kind, const QString& colour) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor c(colour);
    // Round caps reach half the pen width, 1.4 pixels, past each end point, so shapes need that
    // much room to the edge.
    p.setPen(QPen(c, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The result is ignored on purpose of the contract: an unknown kind simply leaves the image
    // transparent.
    draw(p, kind, c);
    // Painting ends here because the painter would otherwise still be active on the image while it
    // is being returned.
    p.end();
    return image;
}

// QPixmap needs a running GUI application and belongs on the UI thread; _icon_image works on a
// QImage alone.
QIcon mkicon(const QString& kind, const QString& colour) {
    return QIcon(QPixmap::fromImage(_icon_image(kind, colour)));
}

// Reaches only the buttons already in the box, so it is called after they have been added.
void _plain_buttons(QDialogButtonBox* box) {
    for (QAbstractButton* b : box->buttons()) {
        b->setIcon(QIcon());
    }
}

QFont ui_font(int points, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    // Qt accepts only point sizes above zero, so zero or a negative value keeps the default size.
    if (points > 0) {
        f.setPointSize(points);
    }
    f.setBold(bold);
    return f;
}

}  // namespace theme
