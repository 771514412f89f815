/*
 * Runs a face check for one person on a worker thread and turns its report into rows of mark, text
 * and optional fix button. The constructor builds the widgets and starts the first check; each
 * finished check comes back to the UI thread, where _show replaces the rows. A fix button acts on
 * the client directly and then calls recheck, so the rows come from a new report and not from what
 * the fix claims. _report keeps the last good report for the fix handlers, and _note carries a
 * fix's outcome across the check that follows it.
 */
#include "ui/doctor_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "client/api_client.h"
#include "common/errors.h"
#include "i18n/i18n.h"

namespace {

// An undecided finding is tested first, so its ok flag does not count: decided false with ok true
// still gives the question mark.
QString mark_of(const face_doctor::Finding& f) {
    return !f.decided ? QStringLiteral("?") : f.ok ? QStringLiteral("✓") : QStringLiteral("✗");
}

// Tests in the same order as mark_of, so sign and colour agree.
QString colour_of(const face_doctor::Finding& f) {
    return !f.decided ? QStringLiteral("#f0c674") : f.ok ? QStringLiteral("#39d353") : QStringLiteral("#ff6b6b");
}

// Relies on the stretch being the last item: with three rows and the stretch the count is 4, and
// three passes leave just the stretch.
void clear(QVBoxLayout* layout) {
    // The stretch at the end stays.
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Later, for a fix's button may be the one that asked; unnamed
            // meanwhile, so that nothing finds the old rows.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller. Deleting it does not delete the widget,
        // which goes by deleteLater.
        delete item;
    }
}

}  // namespace

DoctorDialog::DoctorDialog(std::shared_ptr<const VisarroClient> client, qint64 uid, const std::optional<QString>& name,
                           QWidget* parent, const QString& style)
    : QDialog(parent), _client(std::move(client)), _uid(uid) {
    if (!style.isEmpty()) {
        setStyleSheet(style);
    }
    setWindowTitle(i18n::tr(QStringLiteral("doc_action")));
    setObjectName(QStringLiteral("doctorDialog"));
    resize(720, 540);
    setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 16);
    root->setSpacing(10);
    // Without a name the id stands in, so uid 42 is headed "UID 42".
    auto* heading = new QLabel(i18n::tr(QStringLiteral("doc_heading"),
                                        {{QStringLiteral("name"), name.value_or(QStringLiteral("UID %1").arg(uid))}}),
                               this);
    // Plain text keeps Qt from reading markup into a name that happens to contain angle brackets.
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: #7cc4ff;"));
    root->addWidget(heading);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("docStatus"));
    _status->setWordWrap(true);
    _status->setStyleSheet(QStringLiteral("color: #9aa4b0;"));
    root->addWidget(_status);
    // A scroll area gives the rows their width first and their height from
    // it, so every wrapped line shows whatever the language.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    holder->setObjectName(QStringLiteral("docRows"));
    holder->setStyleSheet(QStringLiteral("QWidget#docRows { background: transparent; }"));
    _rows = new QVBoxLayout(holder);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(6);
    // Keeps a short list of rows at the top. clear and _show both count on this item being there
    // and being last.
    _rows->addStretch(1);
    scroll->setWidget(holder);
    root->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _recheck = new QPushButton(i18n::tr(QStringLiteral("ob_recheck")), this);
    _recheck->setObjectName(QStringLiteral("ghost"));
    connect(_recheck, &QPushButton::clicked, this, &DoctorDialog::recheck);
    auto* close = new QPushButton(i18n::tr(QStringLiteral("wallet_close")), this);
    close->setObjectName(QStringLiteral("ghost"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(_recheck);
    buttons->addWidget(close);
    root->addLayout(buttons);
    // Comes last because recheck writes to _status and _recheck, which must exist by then.
    recheck();
}

DoctorDialog::~DoctorDialog() {
    _wait();
}

// The QPointer becomes null once the thread object has deleted itself, so the null test covers
// both the time before the first check and the time after a finished one.
bool DoctorDialog::checking() const {
    return _thread && _thread->isRunning();
}

void DoctorDialog::recheck() {
    if (checking()) {
        return;
    }
    _status->setText(QStringLiteral("… ") + i18n::tr(QStringLiteral("ov_detecting")));
    _recheck->setEnabled(false);
    // Shared by the two lambdas below, since this function returns long before the check ends. The
    // worker writes before finished is emitted and the UI thread reads after it, so no lock is
    // needed.
    auto result = std::make_shared<std::optional<face_doctor::Report>>();
    auto failure = std::make_shared<QString>();
    // Copies for the worker, whose lambda must not capture the dialog: widgets belong to the UI
    // thread.
    auto client = _client;
    const qint64 uid = _uid;
    // The check reads the packs and the game's processes: off the UI thread.
    _thread = QThread::create([client, uid, result, failure] {
        // An exception that left the thread function would end the whole program, so each failure
        // is turned into text here.
        try {
            *result = client->diagnose_face(uid);
        } catch (const std::exception& e) {
            *failure = QString::fromUtf8(e.what());
        } catch (...) {
            *failure = QStringLiteral("unknown failure");
        }
    });
    // With the dialog as context the lambda runs on the UI thread, and it is dropped if the dialog
    // is destroyed first.
    connect(_thread, &QThread::finished, this, [this, result, failure] {
        _recheck->setEnabled(true);
        if (*result) {
            _show(**result);
        } else {
            // A failed check leaves the earlier rows and _report in place; a waiting _note stays
            // for the next report.
            _status->setText(i18n::tr(QStringLiteral("error_prefix"), {{QStringLiteral("msg"), *failure}}));
        }
        // Emitted after success and failure alike, once the button and the status line are up to
        // date.
        emit checked();
    });
    // The thread has no parent, so it has to delete itself; that also clears _thread.
    connect(_thread, &QThread::finished, _thread, &QObject::deleteLater);
    _thread->start();
}

void DoctorDialog::_show(const face_doctor::Report& report) {
    _report = report;
    // Replaces the "detecting" text. Without a fix before it the note is empty and the status line
    // goes blank; clearing the note afterwards shows it just once.
    _status->setText(_note);
    _note.clear();
    clear(_rows);
    for (const face_doctor::Finding& f : report.findings) {
        auto* row = new QFrame(this);
        row->setObjectName(QStringLiteral("docRow_") + f.code);
        // QLabel derives from QFrame, so a bare QFrame selector would give the labels the row's
        // background too. The selector's name must equal the object name set above.
        row->setStyleSheet(QStringLiteral("QFrame#docRow_%1 { background: #1a1f26; border-radius: 7px; } "
                                          "QLabel { background: transparent; }")
                               .arg(f.code));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(10);
        auto* mark = new QLabel(mark_of(f), row);
        mark->setObjectName(QStringLiteral("docMark"));
        mark->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: %1;").arg(colour_of(f)));
        mark->setAlignment(Qt::AlignTop);
        mark->setFixedWidth(18);
        line->addWidget(mark);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* text = new QLabel(f.text, row);
        text->setObjectName(QStringLiteral("docText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        texts->addWidget(text);
        if (!f.fix.isEmpty()) {
            auto* fix = new QLabel(QStringLiteral("→ ") + f.fix, row);
            fix->setObjectName(QStringLiteral("docFix"));
            fix->setTextFormat(Qt::PlainText);
            fix->setWordWrap(true);
            fix->setStyleSheet(QStringLiteral("color: #9aa4b0; font-size: 12px;"));
            texts->addWidget(fix);
        }
        line->addLayout(texts, 1);
        // Stays null for a finding with any other action, and that row gets no button.
        QPushButton* action = nullptr;
        if (f.action == face_doctor::Action::install_saved) {
            action = new QPushButton(i18n::tr(QStringLiteral("doc_install_saved")), row);
            connect(action, &QPushButton::clicked, this, &DoctorDialog::_install_saved);
        } else if (f.action == face_doctor::Action::enable_preferences) {
            action = new QPushButton(i18n::tr(QStringLiteral("ob_autoenable")), row);
            // The game writes its preferences back when it quits: a write
            // made while it runs would be lost.
            const bool running = f.details.value("game_running", false);
            action->setEnabled(!running);
            action->setToolTip(running ? i18n::tr(QStringLiteral("doc_prefs_game_running"))
                                       : i18n::tr(QStringLiteral("ob_autoenable_hint")));
            connect(action, &QPushButton::clicked, this, &DoctorDialog::_enable_prefs);
        }
        if (action != nullptr) {
            action->setObjectName(QStringLiteral("small"));
            // The object name is taken up by the style sheet's "small" look, so the action is
            // recorded in a property.
            action->setProperty("doctor_action", face_doctor::action_name(f.action));
            line->addWidget(action, 0, Qt::AlignTop);
        }
        // Goes in just before the stretch: with two rows present the count is 3 and the new row
        // gets index 2, which keeps the report's order.
        _rows->insertWidget(_rows->count() - 1, row);
    }
}

// Takes the path from the "mapping" finding of the last report, not from the clicked row. Without
// a report, that finding or a saved face it returns and changes nothing.
void DoctorDialog::_install_saved() {
    const face_doctor::Finding* mapping = _report ? face_doctor::find(*_report, QStringLiteral("mapping")) : nullptr;
    if (mapping == nullptr || !mapping->details.contains("saved_face")) {
        return;
    }
    const QString path = QString::fromStdString(mapping->details["saved_face"].get<std::string>());
    try {
        _client->install_variant(_uid, path);
        // Listeners hear of the install before the new check starts. If the install throws,
        // neither happens and only the status line changes.
        emit installed(_uid);
        recheck();
    } catch (const std::exception& e) {
        _status->setText(
            i18n::tr(QStringLiteral("error_prefix"), {{QStringLiteral("msg"), QString::fromUtf8(e.what())}}));
    }
}

// An exception and a result with an empty wrote both count as failure.
void DoctorDialog::_enable_prefs() {
    fm26_prefs::WriteResult result;
    try {
        result = _client->enable_game_prefs();
    } catch (...) {
        result = {};
    }
    // Kept in _note because recheck overwrites the status line at once; _show puts the note there
    // when the report arrives.
    _note =
        i18n::tr(result.wrote.isEmpty() ? QStringLiteral("ob_autoenable_fail") : QStringLiteral("ob_autoenable_done"));
    recheck();
}

// Blocks the calling thread until the check ends by itself; nothing interrupts it, so closing can
// take as long as the check.
void DoctorDialog::_wait() {
    if (_thread && _thread->isRunning()) {
        _thread->wait();
    }
}

void DoctorDialog::closeEvent(QCloseEvent* event) {
    _wait();
    QDialog::closeEvent(event);
}
