#pragma once
// The overlay's style presets: a small pop-up with the look every face queued
// from the overlay gets (backdrop, art style, shirt, expression, facial hair),
// giving overrides of the same shape as the main window's style choices.
#include <QWidget>

#include "common/json_file.h"

class QComboBox;
class QLabel;
class QLineEdit;

class PresetPanel : public QWidget {
    Q_OBJECT
public:
    explicit PresetPanel(QWidget* owner);

    // backdrop and art_style always; shirt, expression and facial_hair when
    // they say something.
    ojson overrides() const;
    void _reset();
    void _toggle_shirt();

signals:
    void done();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TstMiniWidget;

    QComboBox* back_c = nullptr;
    QComboBox* art_c = nullptr;
    QComboBox* shirt_c = nullptr;
    QLineEdit* shirt_custom_e = nullptr;
    QComboBox* expr_c = nullptr;
    QComboBox* facial_c = nullptr;
};
