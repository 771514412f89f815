#include "app/prompt_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/i18n.h"
#include "ui/theme.h"

namespace {

// A multi-line editor whose height follows its text, so it never scrolls.
class GrowingText : public QPlainTextEdit {
public:
    explicit GrowingText(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        moveCursor(QTextCursor::Start);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QPlainTextEdit::resizeEvent(e);
        fit();
    }

private:
    void fit() {
        const int lines = std::max(1, document()->documentLayout()->documentSize().toSize().height());
        const int wanted = std::max(34, lines * fontMetrics().lineSpacing() + 2 * frameWidth() + 6);
        if (wanted != height()) {
            setFixedHeight(wanted);
        }
    }
};

QString label_for(const QString& field) {
    QString text = field;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1).toLower();
}

}  // namespace

PromptDialog::PromptDialog(const prompt_builder::PromptFields& fields, QWidget* parent, std::optional<int> cost)
    : QDialog(parent) {
    setWindowTitle(i18n::tr(QStringLiteral("review_prompt_title")));
    setStyleSheet(theme::DARK);
    setMinimumWidth(600);
    auto* v = new QVBoxLayout(this);
    v->setSpacing(8);
    auto* head = new QLabel(i18n::tr(QStringLiteral("review_prompt_head")), this);
    head->setFont(theme::ui_font(13, true));
    v->addWidget(head);
    auto* intro = new QLabel(i18n::tr(QStringLiteral("review_prompt_intro")), this);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: #8a929c;"));
    v->addWidget(intro);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* grid = new QGridLayout(body);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [name, value] : fields) {
        auto* label = new QLabel(label_for(name), body);
        label->setStyleSheet(QStringLiteral("color: #9aa3ad; font-weight: bold;"));
        grid->addWidget(label, row, 0, Qt::AlignTop);
        QWidget* editor = nullptr;
        if (value.size() > 42 || value.contains(QLatin1Char('\n'))) {
            editor = new GrowingText(value, body);
        } else {
            auto* line = new QLineEdit(value, body);
            line->setCursorPosition(0);
            editor = line;
        }
        grid->addWidget(editor, row, 1);
        _editors.append({name, editor});
        ++row;
    }
    scroll->setWidget(body);
    v->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("ghost"));
    // The button was styled when the box made it; the grey needs a new look.
    cancel->style()->unpolish(cancel);
    cancel->style()->polish(cancel);
    theme::_plain_buttons(buttons);
    QString ok = i18n::tr(QStringLiteral("confirm_generate"));
    if (cost) {
        ok += QStringLiteral(" · %1 %2").arg(*cost).arg(i18n::tr(QStringLiteral("credits_suffix")));
    }
    buttons->button(QDialogButtonBox::Ok)->setText(ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    resize(680, std::min(780, 210 + 60 * static_cast<int>(fields.size())));
}

prompt_builder::PromptFields PromptDialog::edited() const {
    prompt_builder::PromptFields out;
    for (const auto& [name, editor] : _editors) {
        QString text;
        if (const auto* line = qobject_cast<const QLineEdit*>(editor)) {
            text = line->text();
        } else if (const auto* multi = qobject_cast<const QPlainTextEdit*>(editor)) {
            text = multi->toPlainText();
        }
        text = text.trimmed();
        if (!text.isEmpty()) {
            out.emplace_back(name, text);
        }
    }
    return out;
}
