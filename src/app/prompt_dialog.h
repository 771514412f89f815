#pragma once
// The prompt review: every prompt field in its own editor before anything
// is sent. A cleared field is dropped from the request; names cannot change.
#include <QDialog>
#include <QList>
#include <QWidget>
#include <optional>

#include "prompt/prompt_builder.h"

class PromptDialog : public QDialog {
    Q_OBJECT
public:
    PromptDialog(const prompt_builder::PromptFields& fields, QWidget* parent, std::optional<int> cost);

    // The fields as edited, trimmed, the empty ones left out.
    prompt_builder::PromptFields edited() const;

private:
    friend class TstPromptDialog;
    QList<QPair<QString, QWidget*>> _editors;
};
