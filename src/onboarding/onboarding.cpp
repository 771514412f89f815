/*
 * Walks a new user through five stacked pages: welcome, folder search, manual pick, game
 * preferences and a closing page. The search runs on a worker thread whose result signal fills the
 * second page with one of two sets of buttons. A rejected or missing folder leads to the manual
 * pick, which must pass verification before its Continue button appears. The remembered folder is
 * shared by the search, the pick and the folder dialog. Finishing and skipping both go through one
 * exit that sets the onboarded flag before the dialog ends, while closing the window sets none.
 */
#include "onboarding/onboarding.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "game/fm26_prefs.h"
#include "game/fm26_recon.h"
#include "i18n/i18n.h"
#include "install/fm_paths.h"
#include "install/fm_verify.h"

namespace {

// Empties a layout whose items are widgets or stretches. takeAt hands the item over, so it is
// deleted here, while the widget is left to deleteLater because the button whose click led here
// may be among them. Widgets of a nested layout would not be reached, so a group of buttons has to
// sit inside a container widget, as _on_detected does it.
void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace

// Emits from the worker thread, so the wizard's slot runs later, from the interface thread's event
// loop. An exception must not leave run(), as that would end the program; a search that throws
// therefore reports an empty folder that does not exist, and the wizard shows its not-found page.
void _DetectThread::run() {
    try {
        const fm_paths::DataDir found = fm_paths::_resolve_data_dir();
        const QFileInfo info(found.data_dir);
        // The emptiness test matters most for the graphics check: QDir of an empty path means the
        // working directory, so without the test a "graphics" folder lying there would be reported
        // as the game's.
        emit detected(found.data_dir, found.source_of_truth, !found.data_dir.isEmpty() && info.isDir(),
                      !found.data_dir.isEmpty() && QFileInfo(QDir(found.data_dir).filePath("graphics")).isDir());
    } catch (...) {
        emit detected(QString(), QString(), false, false);
    }
}

SetupWizard::SetupWizard(VisarroClient& client_, const QString& style, QWidget* parent)
    : QDialog(parent), client(client_) {
    setWindowTitle(i18n::tr(QStringLiteral("ob_win_title")));
    // An empty style leaves the dialog with whatever style sheet it inherits from its parent or
    // the application.
    if (!style.isEmpty()) {
        setStyleSheet(style);
    }
    setMinimumSize(560, 460);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 26, 28, 22);
    root->setSpacing(16);
    _stack = new QStackedWidget(this);
    root->addWidget(_stack);
    // The order of these calls fixes the page numbers used by setCurrentIndex throughout the
    // class: 0 welcome, 1 finding, 2 pick, 3 first face, 4 done. A page inserted in between shifts
    // the later ones, and the literals have to move with it.
    _build_welcome();
    _build_finding();
    _build_pick();
    _build_first_face();
    _build_done();
    _stack->setCurrentIndex(0);
}

SetupWizard::~SetupWizard() {
    if (_detect != nullptr && _detect->isRunning()) {
        // Never destroyed while it runs: it goes when its thread ends.
        _detect->disconnect(this);
        // Without a parent the thread is no longer deleted along with the wizard's children; Qt
        // aborts the program when a QThread object is destroyed while its thread runs.
        _detect->setParent(nullptr);
        connect(_detect, &QThread::finished, _detect, &QObject::deleteLater);
    }
}

// Adds an empty page to the stack and hands its layout back through the pointer, so a builder gets
// both the parent for its widgets and the layout to put them in. The page takes the next free
// index, which is why builders call this exactly once.
QWidget* SetupWizard::_page(QVBoxLayout** layout) {
    auto* page = new QWidget(_stack);
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(12);
    _stack->addWidget(page);
    return page;
}

QLabel* SetupWizard::_title(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(16);
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

QLabel* SetupWizard::_body(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #c3c9d2; font-size: 13px;"));
    l->setWordWrap(true);
    return l;
}

// The object name is what a style sheet given to the constructor can select; the button itself
// sets only its height.
QPushButton* SetupWizard::_main_button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("ingame"));
    b->setMinimumHeight(40);
    return b;
}

QPushButton* SetupWizard::_link_button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("ghost"));
    // The button's own sheet selects by the object name set above, so the two have to be changed
    // together.
    b->setStyleSheet(
        QStringLiteral("QPushButton#ghost { background: transparent; border: none; color: #8a929c; "
                       "text-decoration: underline; }"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void SetupWizard::_build_welcome() {
    QVBoxLayout* v = nullptr;
    QWidget* page = _page(&v);
    v->addWidget(_title(i18n::tr(QStringLiteral("ob_welcome_title")), page));
    v->addWidget(_body(i18n::tr(QStringLiteral("ob_welcome_body")), page));
    auto* gift = new QLabel(QStringLiteral("🎁  ") + i18n::tr(QStringLiteral("ob_gift")), page);
    gift->setWordWrap(true);
    gift->setStyleSheet(
        QStringLiteral("background: #14301c; border: 1px solid #2f7a45; border-radius: 10px; "
                       "padding: 12px 14px; color: #7be0a0; font-weight: bold; font-size: 13px;"));
    v->addWidget(gift);
    v->addStretch();
    auto* row = new QHBoxLayout();
    auto* skip = _link_button(i18n::tr(QStringLiteral("ob_skip")), page);
    // Skipping takes the same exit as finishing and also marks the install as onboarded; only the
    // dialog's result differs.
    connect(skip, &QPushButton::clicked, this, [this] { _mark_done(false); });
    auto* go = _main_button(i18n::tr(QStringLiteral("ob_lets_go")), page);
    connect(go, &QPushButton::clicked, this, &SetupWizard::_start_detection);
    row->addWidget(skip);
    row->addStretch();
    row->addWidget(go);
    v->addLayout(row);
}

// Builds the page without texts or buttons, because its content depends on the search.
// _start_detection, _on_detected and _show_launch_view fill the same labels and button row in
// turn.
void SetupWizard::_build_finding() {
    QVBoxLayout* v = nullptr;
    QWidget* page = _page(&v);
    _find_title = _title(QString(), page);
    _find_body = _body(QString(), page);
    _find_folder = new QLabel(page);
    _find_folder->setWordWrap(true);
    // A folder name may contain characters that look like markup; plain text shows the path
    // exactly as it is.
    _find_folder->setTextFormat(Qt::PlainText);
    _find_folder->setStyleSheet(
        QStringLiteral("color: #7cc4ff; font-size: 12px; background: #0f1216; "
                       "border: 1px solid #2c333c; border-radius: 6px; padding: 8px;"));
    _find_folder->hide();
    v->addWidget(_find_title);
    v->addWidget(_find_folder);
    v->addWidget(_find_body);
    v->addStretch();
    _find_buttons = new QWidget(page);
    // The layout attaches itself to the widget it is given. It has to stay a QHBoxLayout, because
    // _on_detected and _show_launch_view cast it back to that type without a check.
    new QHBoxLayout(_find_buttons);
    _find_buttons->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(_find_buttons);
}

void SetupWizard::_build_pick() {
    QVBoxLayout* v = nullptr;
    QWidget* page = _page(&v);
    v->addWidget(_title(i18n::tr(QStringLiteral("ob_pick_title")), page));
    QString hint_text = i18n::tr(QStringLiteral("ob_pick_hint"));
    // Under Wine the Documents folder is deep inside the prefix, which the
    // file dialog does not show by itself.
    const auto prefix = fm_paths::_wine_prefix();
    // The Documents path is looked up only when there is a prefix. The hint is extended only if
    // that path starts with the prefix, since otherwise it would describe a place outside the one
    // it names.
    const QString documents = prefix ? fm_paths::_documents_dir().data_dir : QString();
    if (prefix && documents.startsWith(*prefix)) {
        hint_text += QStringLiteral("\n\n") +
                     i18n::tr(QStringLiteral("ob_pick_hint_prefix"), {{"prefix", *prefix}, {"documents", documents}});
    }
    _pick_hint = new QLabel(hint_text, page);
    QLabel* hint = _pick_hint;
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setStyleSheet(
        QStringLiteral("color: #c3c9d2; font-size: 13px; background: #0f1216; "
                       "border: 1px solid #2c333c; border-radius: 8px; padding: 12px;"));
    v->addWidget(hint);
    _pick_status = new QLabel(page);
    _pick_status->setWordWrap(true);
    _pick_status->setTextFormat(Qt::PlainText);
    v->addWidget(_pick_status);
    v->addStretch();
    auto* row = new QHBoxLayout();
    auto* back = _link_button(i18n::tr(QStringLiteral("ob_back")), page);
    connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentIndex(1); });
    auto* browse = _main_button(i18n::tr(QStringLiteral("ob_pick_btn")), page);
    connect(browse, &QPushButton::clicked, this, &SetupWizard::_browse);
    _pick_continue = _main_button(i18n::tr(QStringLiteral("ob_continue")), page);
    // Hidden until _apply_pick has accepted a folder, so this page cannot be left forwards with an
    // unverified one.
    _pick_continue->hide();
    connect(_pick_continue, &QPushButton::clicked, this, [this] { _stack->setCurrentIndex(3); });
    row->addWidget(back);
    row->addStretch();
    row->addWidget(browse);
    row->addWidget(_pick_continue);
    v->addLayout(row);
}

void SetupWizard::_build_first_face() {
    QVBoxLayout* v = nullptr;
    QWidget* page = _page(&v);
    v->addWidget(_title(i18n::tr(QStringLiteral("ob_first_title")), page));
    v->addWidget(_body(i18n::tr(QStringLiteral("ob_first_body")), page));

    auto* box = new QFrame(page);
    box->setObjectName(QStringLiteral("prefBox"));
    box->setStyleSheet(
        QStringLiteral("QFrame#prefBox { background: #12202c; border: 1px solid #244; "
                       "border-radius: 10px; }"));
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(14, 12, 14, 12);
    bv->setSpacing(6);
    auto* heading = new QLabel(i18n::tr(QStringLiteral("ob_toggles_title")), box);
    heading->setStyleSheet(
        QStringLiteral("color: #cfe; font-weight: bold; font-size: 13px; border: none; background: transparent; "
                       "background: transparent;"));
    bv->addWidget(heading);
    // One row per toggle, stored under the toggle's tag; _refresh_toggles finds it again by the
    // same tag. The dots stand only until the first refresh at the end of this method.
    for (const fm26_prefs::Toggle& t : fm26_prefs::TOGGLES) {
        auto* row = new QLabel(QStringLiteral("…"), box);
        row->setTextFormat(Qt::PlainText);
        row->setStyleSheet(QStringLiteral("font-size: 13px; border: none; background: transparent;"));
        _rows.insert(QString::fromLatin1(t.tag), row);
        bv->addWidget(row);
    }
    _summary = new QLabel(box);
    _summary->setWordWrap(true);
    _summary->setStyleSheet(QStringLiteral("font-size: 12px; color: #9fb; border: none; background: transparent;"));
    bv->addWidget(_summary);
    auto* actions = new QHBoxLayout();
    auto* recheck = new QPushButton(i18n::tr(QStringLiteral("ob_recheck")), box);
    recheck->setStyleSheet(
        QStringLiteral("QPushButton { background: #1d3a4d; color: #cfe; border: 1px solid #2a5; "
                       "border-radius: 8px; padding: 6px 14px; } "
                       "QPushButton:hover { background: #26506b; }"));
    connect(recheck, &QPushButton::clicked, this, &SetupWizard::_refresh_toggles);
    auto* enable = new QPushButton(i18n::tr(QStringLiteral("ob_autoenable")), box);
    enable->setToolTip(i18n::tr(QStringLiteral("ob_autoenable_hint")));
    enable->setStyleSheet(
        QStringLiteral("QPushButton { background: #143d24; color: #bfe; border: 1px solid #2a6; "
                       "border-radius: 8px; padding: 6px 14px; } "
                       "QPushButton:hover { background: #1c5432; }"));
    connect(enable, &QPushButton::clicked, this, &SetupWizard::_enable_all);
    actions->addWidget(recheck);
    actions->addWidget(enable);
    actions->addStretch();
    bv->addLayout(actions);
    v->addWidget(box);
    _memory_note = new QLabel(page);
    _memory_note->setWordWrap(true);
    _memory_note->setTextFormat(Qt::PlainText);
    // The text can carry a command to be typed elsewhere, so it has to be selectable with the
    // mouse.
    _memory_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _memory_note->setStyleSheet(QStringLiteral("font-size: 12px; color: #e5934b;"));
    _memory_note->hide();
    v->addWidget(_memory_note);
    v->addStretch();

    auto* row = new QHBoxLayout();
    auto* back = _link_button(i18n::tr(QStringLiteral("ob_back")), page);
    connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentIndex(1); });
    auto* got_it = _main_button(i18n::tr(QStringLiteral("ob_finish")), page);
    connect(got_it, &QPushButton::clicked, this, [this] { _stack->setCurrentIndex(4); });
    row->addWidget(back);
    row->addStretch();
    row->addWidget(got_it);
    v->addLayout(row);
    // Has to come last: the refresh writes to the rows, the summary and the memory note, which do
    // not exist before this point. It reads the preferences while the wizard is being constructed,
    // so a change made later shows up only after a recheck or an enable.
    _refresh_toggles();
}

void SetupWizard::_build_done() {
    QVBoxLayout* v = nullptr;
    QWidget* page = _page(&v);
    v->addStretch();
    auto* title = _title(QStringLiteral("✓ ") + i18n::tr(QStringLiteral("ob_done_title")), page);
    title->setAlignment(Qt::AlignCenter);
    auto* body = _body(i18n::tr(QStringLiteral("ob_done_body")), page);
    body->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    v->addWidget(body);
    auto* start = _main_button(i18n::tr(QStringLiteral("ob_done_btn")), page);
    connect(start, &QPushButton::clicked, this, [this] { _mark_done(true); });
    v->addWidget(start, 0, Qt::AlignHCenter);
    v->addStretch();
}

// Removes the buttons of the previous state of the finding page but keeps the row's layout, which
// the next state fills again.
void SetupWizard::_clear_finding_buttons() {
    clear_layout(_find_buttons->layout());
}

// Starts a search, or does nothing while one is running, so repeated clicks cannot start two
// threads. The page is switched and reset first, so the folder and buttons of an earlier search
// are gone while the new one works.
void SetupWizard::_start_detection() {
    if (_detect != nullptr && _detect->isRunning()) {
        return;
    }
    _stack->setCurrentIndex(1);
    _find_title->setText(i18n::tr(QStringLiteral("ob_finding")));
    _find_body->clear();
    _find_folder->hide();
    _clear_finding_buttons();
    _detect = new _DetectThread();
    _detect->setParent(this);
    connect(_detect, &_DetectThread::detected, this, &SetupWizard::_on_detected);
    // The thread object deletes itself once its run has ended, and the QPointer then turns null by
    // itself. That is why the other methods test _detect for null before asking whether it runs.
    connect(_detect, &QThread::finished, _detect, &QObject::deleteLater);
    _detect->start();
}

// Shows one of two outcomes depending on exists alone; has_graphics merely chooses between two
// body texts. The source reported by the thread is not used here.
void SetupWizard::_on_detected(const QString& folder, const QString&, bool exists, bool has_graphics) {
    _clear_finding_buttons();
    auto* row = static_cast<QHBoxLayout*>(_find_buttons->layout());
    if (exists) {
        // Remembered for this wizard only. Unlike a folder picked by hand, a detected one is not
        // stored as an override.
        data_dir = folder;
        _find_title->setText(i18n::tr(QStringLiteral("ob_found_title")));
        _find_folder->setText(folder);
        _find_folder->show();
        _find_body->setText(i18n::tr(has_graphics ? QStringLiteral("ob_found_pack") : QStringLiteral("ob_found_new")));
        auto* wrong = _link_button(i18n::tr(QStringLiteral("ob_wrong_folder")), _find_buttons);
        connect(wrong, &QPushButton::clicked, this, &SetupWizard::_wrong_folder);
        auto* go_on = _main_button(i18n::tr(QStringLiteral("ob_continue")), _find_buttons);
        connect(go_on, &QPushButton::clicked, this, [this] { _stack->setCurrentIndex(3); });
        row->addWidget(wrong);
        row->addStretch();
        row->addWidget(go_on);
        return;
    }
    _find_title->setText(i18n::tr(QStringLiteral("ob_notfound_title")));
    _find_folder->hide();
    _find_body->setText(i18n::tr(QStringLiteral("ob_notfound_body")));
    // The two buttons stand one above the other inside a widget of their own, so that clear_layout
    // removes them by deleting that single widget.
    auto* stack = new QWidget(_find_buttons);
    auto* sv = new QVBoxLayout(stack);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(10);
    auto* installed = _main_button(i18n::tr(QStringLiteral("ob_notfound_installed")), stack);
    connect(installed, &QPushButton::clicked, this, [this] { _stack->setCurrentIndex(2); });
    auto* not_launched = _main_button(i18n::tr(QStringLiteral("ob_notfound_notlaunched")), stack);
    connect(not_launched, &QPushButton::clicked, this, &SetupWizard::_show_launch_view);
    sv->addWidget(installed);
    sv->addWidget(not_launched);
    row->addWidget(stack, 1);
}

// Reuses the finding page for the case that the game has not been started yet. Its main button
// goes back to _start_detection, so the search can be repeated as often as needed without leaving
// the page.
void SetupWizard::_show_launch_view() {
    _find_title->setText(i18n::tr(QStringLiteral("ob_launch_title")));
    _find_body->setText(i18n::tr(QStringLiteral("ob_launch_body")));
    _find_folder->hide();
    _clear_finding_buttons();
    auto* row = static_cast<QHBoxLayout*>(_find_buttons->layout());
    auto* skip = _link_button(i18n::tr(QStringLiteral("ob_skip")), _find_buttons);
    connect(skip, &QPushButton::clicked, this, [this] { _mark_done(false); });
    auto* again = _main_button(i18n::tr(QStringLiteral("ob_look_again")), _find_buttons);
    connect(again, &QPushButton::clicked, this, &SetupWizard::_start_detection);
    row->addWidget(skip);
    row->addStretch();
    row->addWidget(again);
}

// Drops the stored override and the remembered folder together. With data_dir empty, _browse_start
// no longer opens the dialog in the folder the user has just rejected.
void SetupWizard::_wrong_folder() {
    fm_paths::clear_override();
    data_dir.reset();
    _stack->setCurrentIndex(2);
}

void SetupWizard::_browse() {
    const QString picked =
        QFileDialog::getExistingDirectory(this, i18n::tr(QStringLiteral("ob_pick_title")), _browse_start());
    // An empty result means the dialog was cancelled; the status line and an earlier accepted pick
    // then stay as they are.
    if (!picked.isEmpty()) {
        _apply_pick(picked);
    }
}

QString SetupWizard::_browse_start() const {
    if (data_dir) {
        return *data_dir;
    }
    // Under Wine: the prefix's Documents, where the game keeps its folder.
    if (fm_paths::_wine_prefix()) {
        const QString docs = fm_paths::_documents_dir().data_dir;
        if (QFileInfo(docs).isDir()) {
            return docs;
        }
    }
    // An empty path leaves the choice of the starting folder to the file dialog.
    return {};
}

// Accepts a pick only when the check succeeds and also names a data folder. The folder kept,
// stored and shown is the one from the check, which need not be the one that was clicked. A
// refused pick leaves data_dir and the stored override untouched, shows the reason and hides
// Continue.
void SetupWizard::_apply_pick(const QString& picked) {
    const fm_verify::VerifyResult check = fm_verify::verify_user_pick(picked);
    if (check.ok && check.data_dir) {
        data_dir = *check.data_dir;
        fm_paths::save_override(*check.data_dir);
        _pick_status->setStyleSheet(QStringLiteral("font-size: 13px; color: #39d353; font-weight: bold;"));
        _pick_status->setText(QStringLiteral("✓ ") + i18n::tr(check.message) + QLatin1Char('\n') + *check.data_dir);
        _pick_continue->show();
        return;
    }
    _pick_status->setStyleSheet(QStringLiteral("font-size: 13px; color: #e5934b;"));
    _pick_status->setText(i18n::tr(check.message));
    _pick_continue->hide();
}

// Reads the preferences and the memory state afresh and rewrites rows, note and summary. A failed
// read counts as a state without values, so each row then shows the neutral bullet and the summary
// says that nothing was found.
void SetupWizard::_refresh_toggles() {
    fm26_prefs::ToggleState state;
    try {
        state = fm26_prefs::read_toggles();
    } catch (...) {
        state = {};
    }
    // Paired with TOGGLES by position, so both lists need the same order and length: a toggle
    // added there needs its value at the same index here, or values[i] would read past the end.
    const std::array<std::optional<qint64>, 3> values = {state.newgen_portraits, state.regenerate_images,
                                                         state.show_unique_ids};
    for (size_t i = 0; i < fm26_prefs::TOGGLES.size(); ++i) {
        const QString tag = QString::fromLatin1(fm26_prefs::TOGGLES[i].tag);
        QString label = fm26_prefs::LABELS(tag);
        if (label.isEmpty()) {
            label = tag;
        }
        QLabel* row = _rows.value(tag);
        // An empty optional equals neither 1 nor 0, so an unread value falls through to the last
        // branch, as does any number other than these two. Only a definite 0 is shown as switched
        // off.
        if (values[i] == 1) {
            row->setText(QStringLiteral("✓  ") + label);
            row->setStyleSheet(
                QStringLiteral("font-size: 13px; border: none; background: transparent; color: #39d353;"));
        } else if (values[i] == 0) {
            row->setText(QStringLiteral("✗  %1  —  turn this ON in FM26").arg(label));
            row->setStyleSheet(QStringLiteral(
                "font-size: 13px; border: none; background: transparent; color: #ff6b6b; font-weight: bold;"));
        } else {
            row->setText(QStringLiteral("•  ") + label);
            row->setStyleSheet(
                QStringLiteral("font-size: 13px; border: none; background: transparent; color: #f0c674;"));
        }
    }
    // A game whose memory the system keeps closed is read by nothing; the
    // reason carries the command that opens it, so it can be copied.
    std::optional<std::string> refusal;
    // A failure of the check itself leaves refusal empty, and the note stays hidden: no warning is
    // shown without a reason to go with it.
    try {
        refusal = fm26_recon::memory_refusal();
    } catch (...) {
    }
    _memory_note->setVisible(refusal.has_value());
    _memory_note->setText(
        refusal ? i18n::tr(QStringLiteral("ob_memory_blocked"), {{"reason", QString::fromStdString(*refusal)}})
                : QString());
    // The missing edition is tested first, because without it there are no preferences to judge as
    // right or wrong.
    if (!state.edition) {
        _summary->setText(i18n::tr(QStringLiteral("ob_toggles_none")));
    } else if (fm26_prefs::all_ok(state)) {
        _summary->setText(QStringLiteral("✓ ") + i18n::tr(QStringLiteral("ob_toggles_ok")));
    } else {
        _summary->setText(i18n::tr(QStringLiteral("ob_toggles_fix")));
    }
}

void SetupWizard::_enable_all() {
    fm26_prefs::WriteResult result;
    try {
        result = fm26_prefs::set_all_on();
    } catch (...) {
        result = {};
    }
    // The refresh has to come before the result is reported, since it writes its own text into the
    // same summary label. It also rereads the preferences, so the rows show what is stored rather
    // than what was attempted.
    _refresh_toggles();
    if (result.error) {
        // The reason says what to do: close the game first, or start it once.
        _summary->setText(i18n::tr(QStringLiteral("ob_autoenable_fail")) + QLatin1Char('\n') + *result.error);
        return;
    }
    _summary->setText(
        i18n::tr(result.wrote.isEmpty() ? QStringLiteral("ob_autoenable_fail") : QStringLiteral("ob_autoenable_done")));
}

// The single exit for finishing and skipping. The flag is set before the wait and before the
// dialog closes, so it is recorded whichever result the caller receives.
void SetupWizard::_mark_done(bool accepted) {
    client.set_flag(QStringLiteral("onboarded"), true);
    _wait_for_detection();
    if (accepted) {
        accept();
    } else {
        QDialog::reject();
    }
}

// Blocks the interface thread for at most three seconds. This cannot deadlock with the search,
// whose result signal is only queued. A thread that needs longer keeps running, and the destructor
// detaches it.
void SetupWizard::_wait_for_detection() {
    if (_detect != nullptr && _detect->isRunning()) {
        _detect->wait(3000);
    }
}

void SetupWizard::closeEvent(QCloseEvent* event) {
    _wait_for_detection();
    QDialog::closeEvent(event);
}
