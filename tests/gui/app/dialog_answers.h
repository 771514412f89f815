#pragma once
// Answers the modal dialogs a window opens, one answer per dialog in order,
// and notes each dialog's title and text; a dialog beyond the answers is
// rejected and noted as well.
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

class DialogAnswers : public QObject {
public:
    using Answer = std::function<void(QDialog*)>;

    explicit DialogAnswers(QList<Answer> answers) : _answers(std::move(answers)) {
        connect(&_poll, &QTimer::timeout, this, &DialogAnswers::_look);
        _poll.start(20);
    }

    // Presses a message box's button.
    static Answer press(QMessageBox::StandardButton which) {
        return [which](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            box != nullptr ? box->button(which)->click() : d->reject();
        };
    }
    // Types into an input dialog and presses OK.
    static Answer type(const QString& text) {
        return [text](QDialog* d) {
            if (auto* input = qobject_cast<QInputDialog*>(d)) {
                input->setTextValue(text);
            }
            d->accept();
        };
    }
    static Answer reject() {
        return [](QDialog* d) { d->reject(); };
    }

    QStringList titles;
    QStringList texts;  // a message box's text, an input dialog's label

private:
    void _look() {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d == nullptr || d == _last || !d->isVisible()) {
            return;
        }
        _last = d;
        titles << d->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
            texts << box->text();
        } else if (auto* input = qobject_cast<QInputDialog*>(d)) {
            texts << input->labelText();
        } else {
            texts << QString();
        }
        const Answer answer = _answers.isEmpty() ? reject() : _answers.takeFirst();
        answer(d);
    }

    QList<Answer> _answers;
    QTimer _poll;
    QPointer<QDialog> _last;
};
