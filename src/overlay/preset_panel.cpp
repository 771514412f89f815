/*
 * Builds the overlay's pop-up of style selectors and turns their state into generation overrides.
 * Each selector pairs a translated label with a vocabulary key, and choices are read and set
 * through that key, so the interface language has no effect on the result. The shirt selector also
 * controls whether the free-text field is visible. Nothing is stored or sent from here: the
 * overlay asks for the overrides when it queues a face, and Done only emits a signal.
 */
#include "overlay/preset_panel.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <span>

#include "i18n/i18n.h"
#include "overlay/widget_mini.h"
#include "prompt/vocab.h"
#include "ui/style_choices.h"

namespace {

// Each item shows the option's label and carries its key.
QComboBox* selector(std::span<const vocab::Option> table, bool lead_default, const QString& default_key,
                    QWidget* parent) {
    auto* combo = new QComboBox(parent);
    if (lead_default) {
        combo->addItem(i18n::optlabel(style_choices::DEFAULT), style_choices::DEFAULT);
    }
    for (const vocab::Option& o : table) {
        const QString key = QString::fromUtf8(o.key);
        // With a leading default item, the table's own default entry is passed over so that it
        // does not appear twice.
        if (!(lead_default && key == style_choices::DEFAULT)) {
            combo->addItem(i18n::optlabel(key), key);
        }
    }
    // findData gives -1 for an unknown key; the first item is then chosen, so the selector does
    // not end up without a selection.
    const int index = combo->findData(default_key);
    combo->setCurrentIndex(index < 0 ? 0 : index);
    return combo;
}

void select_key(QComboBox* combo, const QString& key) {
    const int index = combo->findData(key);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

QString key_of(const QComboBox* combo) {
    return combo->currentData().toString();
}

}  // namespace

PresetPanel::PresetPanel(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(widget_mini::STYLE);
    setFixedWidth(268);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Ties the window's size to its content, so it shrinks and grows when the shirt field is
    // hidden or shown.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("miniRoot"));
    card->setFixedWidth(268);
    outer->addWidget(card);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 11, 12, 12);
    col->setSpacing(6);

    auto* title = new QLabel(i18n::tr(QStringLiteral("ov_presets")), card);
    title->setObjectName(QStringLiteral("hdr"));
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(10);
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    auto* sub = new QLabel(i18n::tr(QStringLiteral("ov_presets_sub")), card);
    sub->setObjectName(QStringLiteral("presetSub"));
    sub->setWordWrap(true);
    col->addWidget(sub);

    auto labelled = [&](const char* label_key, QComboBox* combo) {
        auto* l = new QLabel(i18n::tr(QString::fromLatin1(label_key)), card);
        l->setObjectName(QStringLiteral("fieldLbl"));
        col->addWidget(l);
        col->addWidget(combo);
    };
    back_c = selector(vocab::BACKDROPS, false, QStringLiteral("grey"), card);
    labelled("f_backdrop", back_c);
    art_c = selector(vocab::ART_STYLES, false, QStringLiteral("studio"), card);
    labelled("f_art", art_c);
    shirt_c = selector(vocab::SHIRT_OPTIONS, false, QStringLiteral("club colours"), card);
    labelled("f_shirt", shirt_c);
    shirt_custom_e = new QLineEdit(card);
    shirt_custom_e->setPlaceholderText(i18n::tr(QStringLiteral("f_custom_shirt_ph")));
    col->addWidget(shirt_custom_e);
    expr_c = selector(vocab::EXPRESSIONS, true, style_choices::DEFAULT, card);
    labelled("f_expression", expr_c);
    facial_c = selector(vocab::FACIAL_HAIR, false, style_choices::DEFAULT, card);
    labelled("f_facial", facial_c);
    col->addSpacing(2);

    auto* buttons = new QHBoxLayout();
    auto* reset = new QPushButton(i18n::tr(QStringLiteral("ov_reset")), card);
    reset->setObjectName(QStringLiteral("resetBtn"));
    auto* done_btn = new QPushButton(i18n::tr(QStringLiteral("ov_done")), card);
    done_btn->setObjectName(QStringLiteral("doneBtn"));
    buttons->addWidget(reset);
    buttons->addWidget(done_btn, 1);
    col->addLayout(buttons);

    connect(reset, &QPushButton::clicked, this, &PresetPanel::_reset);
    connect(done_btn, &QPushButton::clicked, this, &PresetPanel::done);
    connect(shirt_c, &QComboBox::currentIndexChanged, this, &PresetPanel::_toggle_shirt);
    // Called once by hand, because the initial selection was made before the signal was connected;
    // otherwise the text field would start visible.
    _toggle_shirt();
}

// Reads the current keys at the moment of the call. The custom text is passed along whatever shirt
// is chosen, next to the shirt's key.
ojson PresetPanel::overrides() const {
    return style_choices::overrides(key_of(expr_c), key_of(back_c), key_of(art_c), key_of(shirt_c),
                                    shirt_custom_e->text(), {}, key_of(facial_c));
}

// Repeats the starting keys from the constructor, so a changed default has to be changed in both
// places. Selecting the shirt hides the text field through its signal, but the text itself has to
// be cleared separately.
void PresetPanel::_reset() {
    select_key(back_c, QStringLiteral("grey"));
    select_key(art_c, QStringLiteral("studio"));
    select_key(shirt_c, QStringLiteral("club colours"));
    select_key(expr_c, style_choices::DEFAULT);
    select_key(facial_c, style_choices::DEFAULT);
    shirt_custom_e->clear();
}

void PresetPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    widget_mini::_round_corners(this);
}

// Only the visibility changes: text already typed survives a switch to another shirt and back.
void PresetPanel::_toggle_shirt() {
    shirt_custom_e->setVisible(key_of(shirt_c) == style_choices::CUSTOM_SHIRT);
}
