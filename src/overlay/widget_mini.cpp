/*
 * Runs the small always-on-top window that follows the game's current player and queues face
 * generations. The player comes from a polling thread, a memory lookup or the picker, and each
 * queued face becomes a job on a thread pool that reports back through queued signals. Rows,
 * counters and the balance are touched on the interface thread only; jobs share a stop flag and an
 * install lock, and each has an atomic ticket deciding whether it starts or is withdrawn. Credits
 * are reserved on queueing and released when the job is booked, after which the service's balance
 * is read again.
 */
#include "overlay/widget_mini.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "client/bridge_file.h"
#include "common/app_paths.h"
#include "common/json_file.h"
#include "common/logging.h"
#include "common/user_paths.h"
#include "i18n/i18n.h"
#include "overlay/preset_panel.h"
#include "ui/doctor_dialog.h"
#include "ui/picker_dialog.h"
#include "ui/theme.h"
#include "ui/workers.h"

namespace widget_mini {

int _tier_cost(const QString& tier) {
    return face_pipeline::price(tier, face_pipeline::OVERLAY_FALLBACK);
}

// Travels in the same string argument as error texts. The leading control character keeps it from
// being mistaken for a message; _on_finished compares against it before it looks at the text.
const QString SKIP_MARKER = QStringLiteral("\x01skipped");

// Rules select widgets by object name, so a name changed in _build or in the preset panel, which
// uses this sheet too, loses its look without any error.
const QString STYLE = QStringLiteral(R"(
QFrame#miniRoot { background: #12161b; border: 1px solid #2c333c; border-radius: 12px; }
QLabel { color: #e6e6e6; background: transparent; }
QLabel#hdr { color: #7cc4ff; font-weight: bold; }
QLabel#viewing { color: #9aa4b0; font-size: 11px; }
QPushButton#genBtn { background: #1f6feb; color: white; font-weight: bold; font-size: 13px; border: none;
    border-radius: 8px; padding: 11px; }
QPushButton#genBtn:hover { background: #2a7cf7; }
QPushButton#genBtn:disabled { background: #333b45; color: #9aa4b0; }
QPushButton#scanBtn { background: #2c333c; color: #e6e6e6; font-weight: bold; border: none; border-radius: 8px;
    padding: 9px; }
QPushButton#scanBtn:hover { background: #3a434e; }
QPushButton#scanBtn:disabled { background: #242a31; color: #9aa4b0; }
QComboBox, QLineEdit { background: #212832; border: 1px solid #2c333c; border-radius: 6px; padding: 5px 8px;
    color: #e6e6e6; }
QComboBox QAbstractItemView { background: #212832; color: #e6e6e6; selection-background-color: #1f6feb; }
QPushButton#gearBtn { background: #212832; border: 1px solid #2c333c; border-radius: 6px; color: #cdd3db;
    font-size: 15px; padding: 4px 7px; }
QPushButton#gearBtn:hover { background: #2c333c; color: #ffffff; border: 1px solid #3a434e; }
QPushButton#gearBtn:checked { background: #1f6feb; color: #ffffff; border: 1px solid #1f6feb; }
QLabel#presetSub { color: #9aa4b0; font-size: 10px; }
QPushButton#resetBtn { background: #2c333c; color: #e6e6e6; font-weight: bold; border: none; border-radius: 8px;
    padding: 8px; }
QPushButton#resetBtn:hover { background: #3a434e; }
QPushButton#doneBtn { background: #1f6feb; color: white; font-weight: bold; border: none; border-radius: 8px;
    padding: 8px; }
QPushButton#doneBtn:hover { background: #2a7cf7; }
QLabel#fieldLbl { color: #9aa4b0; font-size: 11px; }
QPushButton#iconBtn { background: transparent; color: #9aa4b0; font-weight: bold; font-size: 14px; border: none;
    padding: 2px 7px; }
QPushButton#iconBtn:hover { color: #e6e6e6; }
QFrame#row { background: #1a1f26; border-radius: 7px; }
QLabel#rowName { font-weight: bold; }
QLabel#footer { color: #9aa4b0; font-size: 11px; }
QLabel#reload { color: #39d353; font-weight: bold; font-size: 12px; }
QPushButton#clearBtn { background: transparent; color: #9aa4b0; font-weight: bold; font-size: 11px;
    border: 1px solid #2c333c; border-radius: 6px; padding: 3px 10px; }
QPushButton#clearBtn:hover { color: #ffffff; border: 1px solid #4a5460; background: #2c333c; }
QPushButton#stopBtn { background: transparent; color: #e5534b; font-weight: bold; font-size: 11px;
    border: 1px solid #5a2a2a; border-radius: 6px; padding: 3px 10px; }
QPushButton#stopBtn:hover { color: #ffffff; border: 1px solid #e5534b; background: #3a2226; }
QPushButton#stopBtn:disabled { color: #7a828c; border: 1px solid #2c333c; }
QScrollArea, QWidget#queueHolder { border: none; background: transparent; }
QScrollBar:vertical { background: transparent; width: 11px; margin: 2px 2px 2px 0px; }
QScrollBar::handle:vertical { background: #9aa4b0; border-radius: 5px; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: #cdd3db; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QScrollBar:horizontal { height: 0px; }
)");

// Cuts the window to a rounded outline. The mask is a fixed region computed from the current size,
// so it has to be made again after each resize, or a grown window would stay clipped to its old
// shape.
void _round_corners(QWidget* window) {
    QPainterPath path;
    path.addRoundedRect(QRectF(window->rect()), 12, 12);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QImage _expand_icon() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(QStringLiteral("#cdd3db")), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Each entry is one corner: the vertex first, then the ends of its two arms. The first draws
    // from (8,8) to (13,8) and from (8,8) to (8,13), the upper left angle.
    const std::array<std::array<QPointF, 3>, 4> corners = {{
        {QPointF(8, 8), QPointF(13, 8), QPointF(8, 13)},
        {QPointF(24, 8), QPointF(19, 8), QPointF(24, 13)},
        {QPointF(8, 24), QPointF(13, 24), QPointF(8, 19)},
        {QPointF(24, 24), QPointF(19, 24), QPointF(24, 19)},
    }};
    for (const auto& c : corners) {
        p.drawLine(c[0], c[1]);
        p.drawLine(c[0], c[2]);
    }
    // Painting has to be finished before the image is returned, while the painter still exists.
    p.end();
    return image;
}

}  // namespace widget_mini

namespace {

// The idle texts of the buttons that show progress while they work.
QString detect_label() {
    return QStringLiteral("🔍 ") + i18n::tr(QStringLiteral("ov_detect"));
}
QString pick_label() {
    return QStringLiteral("👤 ") + i18n::tr(QStringLiteral("ov_pick_player"));
}
QString scan_label() {
    return QStringLiteral("🔍 ") + i18n::tr(QStringLiteral("ov_scan_team"));
}

QPushButton* button(const QString& object_name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(object_name);
    return b;
}

// Gives null for a state without an entry in the table; _set_state then keeps the label's text and
// colour as they were.
const widget_mini::JobState* state_of(const QString& state) {
    for (const auto& s : widget_mini::JOB_STATES) {
        if (state == QLatin1String(s.state)) {
            return &s;
        }
    }
    return nullptr;
}

// Accepts null, so an emptied QPointer can be passed directly: a thread that has deleted itself
// counts as not running.
bool running(const QThread* t) {
    return t != nullptr && t->isRunning();
}

}  // namespace

// ---- threads ----

BridgePoller::BridgePoller(Resolve resolve, QString path, QObject* parent)
    : QThread(parent), _resolve(std::move(resolve)), _path(std::move(path)) {
    setObjectName(QStringLiteral("BridgePoller"));
}

// Reads the bridge file in each pass but resolves the player only when the content differs from
// the last one seen, so an unchanged file costs no lookup. Runs until _run turns false.
void BridgePoller::run() {
    std::optional<QString> last;
    while (_run) {
        try {
            const auto reading = bridge_file::reading(_path, QDateTime::currentDateTime());
            if (!reading || reading->isEmpty()) {
                last.reset();  // the same content counts as new once the file is fresh again
            } else if (reading != last) {
                last = reading;
                const fm26_live::PlayerInfo info = _resolve();
                // _run is tested again because the poller may have been stopped during the lookup.
                // An answer that came by another way than the bridge is not reported.
                if (_run && info.uid && info.via == QLatin1String("bridge")) {
                    emit followed(*info.uid, info.name.value_or(QString()));
                }
            }
        } catch (...) {
            // a failed pass is skipped; the next one tries again
        }
        // The pause is cut into short slices so that a stop is noticed after at most one slice
        // instead of a whole polling interval.
        for (int i = 0; i < widget_mini::POLL_SLICES && _run; ++i) {
            QThread::msleep(widget_mini::SLICE_MS);
        }
    }
}

CallThread::CallThread(std::function<void()> call, QObject* parent) : QThread(parent), _call(std::move(call)) {}

// An exception leaving a thread's run would end the program, so it is logged here and the thread
// ends normally.
void CallThread::run() {
    try {
        _call();
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("overlay thread failed"), std::current_exception());
    }
}

MiniJob::MiniJob(std::shared_ptr<const VisarroClient> client, JobSignals* signals_, int job,
                 face_pipeline::Request request, std::shared_ptr<JobShared> shared,
                 std::shared_ptr<std::atomic<int>> ticket)
    : _client(std::move(client)),
      _signals(signals_),
      _job(job),
      _request(std::move(request)),
      _shared(std::move(shared)),
      _ticket(std::move(ticket)) {}

void MiniJob::run() {
    int waiting = widget_mini::WAITING;
    // The ticket settles the race with _stop_burst: only one side can change it from WAITING. If
    // the job wins, the overlay can no longer withdraw it; if it loses, it must emit nothing,
    // since its row is already booked.
    if (!_ticket->compare_exchange_strong(waiting, widget_mini::STARTED)) {
        return;  // withdrawn while it waited: the overlay has booked it already
    }
    face_pipeline::Hooks hooks;
    // The hooks hold bare pointers into the shared state; the job's own shared_ptr keeps that
    // state alive for the whole run.
    hooks.cancel = &_shared->stop;
    hooks.install_lock = &_shared->install_lock;
    // Two states are enough for the row: each step other than reading is shown as cooking.
    hooks.step = [this](face_pipeline::Step step) {
        emit _signals->status(
            _job, step == face_pipeline::Step::reading ? QStringLiteral("reading") : QStringLiteral("cooking"));
    };
    hooks.named = [this](const QString& name) { emit _signals->named(_job, name); };
    face_pipeline::Outcome out;
    try {
        out = face_pipeline::run(*_client, _request, hooks);
    } catch (...) {
        // Nothing may leave a pool thread; the row must still end.
        out.status = face_pipeline::Outcome::Status::failed;
        out.error = QStringLiteral("generation failed");
    }
    // An invalid QVariant means that no balance was reported, which the receiver can tell apart
    // from a balance of 0.
    const QVariant credits = out.credits ? QVariant::fromValue(*out.credits) : QVariant();
    switch (out.status) {
        case face_pipeline::Outcome::Status::installed:
            // Finished goes out before conflict, and queued signals keep that order. The other way
            // round, the "done" text would overwrite the conflict notice in the row.
            emit _signals->finished(_job, true, out.token, credits);
            if (!out.conflicts.isEmpty()) {
                emit _signals->conflict(_job, out.conflicts.join(QStringLiteral(", ")));
            }
            return;
        case face_pipeline::Outcome::Status::skipped:
            emit _signals->finished(_job, false, widget_mini::SKIP_MARKER, credits);
            return;
        case face_pipeline::Outcome::Status::failed:
            if (out.kind == face_pipeline::FailureKind::insufficient_credits) {
                // At once, not when the UI thread hears of it: the job that
                // takes this thread's next slot must already skip itself.
                _shared->stop = true;
            }
            emit _signals->finished(_job, false, out.error, credits);
            return;
    }
}

// ---- the window ----

MiniWidget::MiniWidget(std::shared_ptr<const VisarroClient> client) : QWidget(nullptr), _client(std::move(client)) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    // Shown without taking the focus, so the game keeps receiving the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("KOVRAL 26"));
    _pool.setMaxThreadCount(widget_mini::POOL_SIZE);
    _pool.setObjectName(QStringLiteral("MiniPool"));
    // The closure holds its own reference to the client, so a poller that outlives this window can
    // still finish its lookup.
    _resolve = [client = _client] { return client->current_player(); };
    // The jobs emit from pool threads, so these arrive through the event loop and the slots may
    // use widgets and counters without a lock.
    connect(&_signals, &JobSignals::status, this, &MiniWidget::_on_status);
    connect(&_signals, &JobSignals::named, this, &MiniWidget::_on_named);
    connect(&_signals, &JobSignals::finished, this, &MiniWidget::_on_finished);
    connect(&_signals, &JobSignals::conflict, this, &MiniWidget::_on_conflict);
    setStyleSheet(widget_mini::STYLE);
    setFixedWidth(widget_mini::WIDTH);
    _build();
}

MiniWidget::~MiniWidget() {
    // Jobs not started are dropped; the running ones end before their
    // signals go.
    _pool.clear();
    // This wait has no time limit, because running jobs hold a bare pointer to _signals, a member
    // that is destroyed right after this body.
    _pool.waitForDone();
    if (_poller) {
        _poller->stop();
    }
    std::vector<QThread*> threads = {_poller.data(),        _warm.data(),           _scan.data(),
                                     _detect_worker.data(), _players_worker.data(), _batch_balance.data()};
    for (const auto& t : _credit_threads) {
        threads.push_back(t.data());
    }
    for (const auto& t : _graveyard) {
        threads.push_back(t.data());
    }
    // A thread that still runs is let go: it deletes itself when it ends.
    for (QThread* t : threads) {
        if (running(t)) {
            // Taking away the parent keeps the window's destruction from deleting a running
            // thread. Only connections to this window are cut; the one made by
            // _keep_until_finished goes from the thread to itself and still deletes it.
            t->disconnect(this);
            t->setParent(nullptr);
        }
    }
}

void MiniWidget::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The height follows the content as buttons and lines come and go.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("miniRoot"));
    card->setFixedWidth(widget_mini::WIDTH);
    outer->addWidget(card);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 12);
    col->setSpacing(8);

    // Header: logo, title, balance, back and close.
    auto* header = new QHBoxLayout();
    // The logo is optional: without the file the header starts with the title.
    if (auto logo = app_paths::find_data_file(QStringLiteral("kovral_logo.png"))) {
        auto* l = new QLabel(card);
        l->setPixmap(QPixmap(*logo).scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        header->addWidget(l);
    }
    auto* title = new QLabel(QStringLiteral("KOVRAL 26"), card);
    title->setObjectName(QStringLiteral("hdr"));
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(11);
    f.setBold(true);
    title->setFont(f);
    header->addWidget(title);
    header->addStretch();
    credits_lbl = new QLabel(i18n::tr(QStringLiteral("credits_loading_ov")), card);
    credits_lbl->setObjectName(QStringLiteral("footer"));
    header->addWidget(credits_lbl);
    back_btn = button(QStringLiteral("iconBtn"), QString(), card);
    back_btn->setIcon(QIcon(QPixmap::fromImage(widget_mini::_expand_icon())));
    back_btn->setIconSize(QSize(15, 15));
    back_btn->setToolTip(i18n::tr(QStringLiteral("ov_back_full")));
    close_btn = button(QStringLiteral("iconBtn"), QStringLiteral("×"), card);
    close_btn->setToolTip(i18n::tr(QStringLiteral("ov_close")));
    header->addWidget(back_btn);
    header->addWidget(close_btn);
    col->addLayout(header);

    // Who is current.
    auto* players = new QHBoxLayout();
    detect_btn = button(QStringLiteral("scanBtn"), detect_label(), card);
    detect_btn->setToolTip(i18n::tr(QStringLiteral("ov_detect_tip")));
    pick_btn = button(QStringLiteral("scanBtn"), pick_label(), card);
    pick_btn->setToolTip(i18n::tr(QStringLiteral("ov_pick_tip")));
    players->addWidget(detect_btn, 1);
    players->addWidget(pick_btn, 1);
    col->addLayout(players);
    viewing = new QLabel(i18n::tr(QStringLiteral("ov_open_player")), card);
    viewing->setObjectName(QStringLiteral("viewing"));
    viewing->setWordWrap(true);
    col->addWidget(viewing);

    // Generate.
    auto* gen_row = new QHBoxLayout();
    tier_c = new QComboBox(card);
    tier_c->setFixedWidth(118);
    for (const auto& model : generator_openrouter::MODELS) {
        // The item carries the model's key as data. _tier_key reads that key, so the visible text
        // can change with the language.
        const QString key = QString::fromLatin1(model.key);
        tier_c->addItem(
            QStringLiteral("%1 · %2 %3").arg(_tier_name(key)).arg(model.credits).arg(i18n::tr("credits_short")), key);
    }
    tier_c->setCurrentIndex(0);
    gear_btn = button(QStringLiteral("gearBtn"), QStringLiteral("⚙"), card);
    gear_btn->setCheckable(true);
    gear_btn->setFixedWidth(32);
    gear_btn->setToolTip(i18n::tr(QStringLiteral("ov_presets_tip")));
    gen_btn = button(QStringLiteral("genBtn"), QStringLiteral("✨ ") + i18n::tr(QStringLiteral("ov_generate")), card);
    gen_row->addWidget(tier_c);
    gen_row->addWidget(gear_btn);
    gen_row->addWidget(gen_btn, 1);
    col->addLayout(gen_row);

    scan_btn = button(QStringLiteral("scanBtn"), scan_label(), card);
    col->addWidget(scan_btn);
    batch_btn = button(QStringLiteral("genBtn"), QString(), card);
    // Stays hidden until a scan has found players without a face.
    batch_btn->hide();
    col->addWidget(batch_btn);

    // The queue, newest row first.
    auto* scroll = new QScrollArea(card);
    scroll->setFixedHeight(widget_mini::QUEUE_HEIGHT);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    queue_holder = new QWidget();
    queue_holder->setObjectName(QStringLiteral("queueHolder"));
    queue_box = new QVBoxLayout(queue_holder);
    queue_box->setContentsMargins(0, 0, 0, 0);
    queue_box->setSpacing(5);
    // Rows are inserted at index 0, so this stretch remains the last item and presses them against
    // the top.
    queue_box->addStretch();
    scroll->setWidget(queue_holder);
    scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(scroll);

    auto* foot = new QHBoxLayout();
    footer = new QLabel(i18n::tr(QStringLiteral("ov_queue_empty")), card);
    footer->setObjectName(QStringLiteral("footer"));
    // Messages can contain player and club names; plain text keeps them from being taken for
    // markup.
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    clear_btn = button(QStringLiteral("clearBtn"), i18n::tr(QStringLiteral("ov_clear_list")), card);
    clear_btn->setToolTip(i18n::tr(QStringLiteral("ov_clear_tip")));
    clear_btn->hide();
    stop_btn = button(QStringLiteral("stopBtn"), i18n::tr(QStringLiteral("ov_stop")), card);
    stop_btn->setToolTip(i18n::tr(QStringLiteral("ov_stop_tip")));
    stop_btn->hide();
    foot->addWidget(footer, 1);
    foot->addWidget(stop_btn);
    foot->addWidget(clear_btn);
    col->addLayout(foot);

    reload_lbl = new QLabel(card);
    reload_lbl->setObjectName(QStringLiteral("reload"));
    reload_lbl->setWordWrap(true);
    reload_lbl->setTextFormat(Qt::PlainText);
    reload_lbl->hide();
    col->addWidget(reload_lbl);
    buy_btn = button(QStringLiteral("genBtn"), i18n::tr(QStringLiteral("ov_buy")), card);
    buy_btn->hide();
    col->addWidget(buy_btn);
    reload_btn =
        button(QStringLiteral("scanBtn"), QStringLiteral("🩺 ") + i18n::tr(QStringLiteral("doc_action")), card);
    reload_btn->setToolTip(i18n::tr(QStringLiteral("reload_tip")));
    col->addWidget(reload_btn);

    connect(back_btn, &QPushButton::clicked, this, &MiniWidget::_back_to_main);
    // The × button does the same as the back button. Only a close of the window itself reaches
    // closeEvent, which reports false instead of true.
    connect(close_btn, &QPushButton::clicked, this, &MiniWidget::_back_to_main);
    connect(detect_btn, &QPushButton::clicked, this, &MiniWidget::_detect);
    connect(pick_btn, &QPushButton::clicked, this, &MiniWidget::_pick);
    connect(gear_btn, &QPushButton::clicked, this, &MiniWidget::_toggle_presets);
    connect(gen_btn, &QPushButton::clicked, this, &MiniWidget::_generate_current);
    connect(scan_btn, &QPushButton::clicked, this, &MiniWidget::_scan_team);
    connect(batch_btn, &QPushButton::clicked, this, &MiniWidget::_on_generate_team);
    connect(clear_btn, &QPushButton::clicked, this, &MiniWidget::_clear_list);
    connect(stop_btn, &QPushButton::clicked, this, &MiniWidget::_stop_burst);
    connect(buy_btn, &QPushButton::clicked, this, &MiniWidget::_buy_credits);
    connect(reload_btn, &QPushButton::clicked, this, &MiniWidget::_reload_faces);
}

// The translation key is formed from the tier's key, so each model offered needs a text under
// "md_" plus that key.
QString MiniWidget::_tier_name(const QString& tier) const {
    return i18n::tr(QStringLiteral("md_") + tier);
}

// ---- showing, hiding and the threads ----

void MiniWidget::show_overlay() {
    // Placed at the upper right of the primary screen's usable area on each call, so a position
    // the user dragged it to is not kept.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    move(area.x() + area.width() - widget_mini::MARGIN - width(), area.y() + widget_mini::MARGIN);
    show();
    raise();
    _refresh_balance();
    if (!_warm_started) {
        // The club index is warmed once per window, however often the overlay is shown.
        _warm_started = true;
        auto* t = new CallThread([client = _client] { client->warm_club_index(); }, this);
        t->setObjectName(QStringLiteral("MiniWarm"));
        _keep_until_finished(t);
        _warm = t;
        t->start();
    }
    _drop_finished_threads();
}

// Following resumes with each showing, because _back_to_main retires the poller before it hides
// the window.
void MiniWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _start_poller();
}

// Does nothing while a poller runs, so repeated show events do not lead to two of them.
void MiniWidget::_start_poller() {
    if (running(_poller)) {
        return;
    }
    auto* p = new BridgePoller(_resolve, user_paths::bridge_file(), this);
    connect(p, &BridgePoller::followed, this, [this](qint64 uid, const QString& name) {
        // A uid of zero or less is no player. An empty name becomes "no name", so the label falls
        // back to the uid.
        if (uid > 0) {
            _set_current(uid, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
        }
    });
    _keep_until_finished(p);
    _poller = p;
    p->start();
}

// Stops the poller and waits up to ms for it. The member is emptied first, so _start_poller can
// create a new one even if the old one is still ending; an old one that overruns the wait moves to
// the graveyard, where busy() still counts it.
void MiniWidget::_retire_poller(int ms) {
    QPointer<BridgePoller> p = _poller;
    _poller = nullptr;
    if (p) {
        p->stop();
        p->disconnect(this);  // a late report of a retired poller changes nothing
        if (!p->wait(ms)) {
            _graveyard.emplace_back(p.data());
        }
    }
    _drop_finished_threads();
}

void MiniWidget::_keep_until_finished(QThread* thread) {
    // Released only once its thread has ended, never while it runs.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

// Removes entries whose thread has ended or already deleted itself. The lists hold only weak
// pointers, so nothing is destroyed by this.
void MiniWidget::_drop_finished_threads() {
    auto gone = [](const QPointer<QThread>& t) { return !running(t); };
    _graveyard.erase(std::remove_if(_graveyard.begin(), _graveyard.end(), gone), _graveyard.end());
    _credit_threads.erase(std::remove_if(_credit_threads.begin(), _credit_threads.end(), gone), _credit_threads.end());
}

// True while a job is not yet booked or one of the threads listed here still runs, including a
// retired poller that has not ended.
bool MiniWidget::busy() const {
    if (_outstanding > 0 || running(_poller) || running(_scan) || running(_warm) || running(_batch_balance)) {
        return true;
    }
    auto runs = [](const QPointer<QThread>& t) { return running(t); };
    return std::any_of(_credit_threads.begin(), _credit_threads.end(), runs) ||
           std::any_of(_graveyard.begin(), _graveyard.end(), runs);
}

// The limit applies to each thread in turn, not to the whole call: with 2500 ms and three slow
// threads this can block for 7.5 seconds, plus the wait for the poller.
void MiniWidget::wait_threads(int ms) {
    for (QThread* t : {_scan.data(), _warm.data(), _batch_balance.data()}) {
        if (running(t)) {
            t->wait(ms);
        }
    }
    for (const auto& t : std::vector<QPointer<QThread>>(_credit_threads)) {
        if (running(t)) {
            t->wait(ms);
        }
    }
    _retire_poller(ms);
}

// The preset panel is a window of its own, so it is put away explicitly, and the poller is retired
// before the main window is told.
void MiniWidget::_back_to_main() {
    _hide_presets();
    _retire_poller(2500);
    hide();
    emit back_to_main(true);
}

void MiniWidget::closeEvent(QCloseEvent* event) {
    if (_presets != nullptr) {
        _presets->close();
        gear_btn->setChecked(false);
    }
    wait_threads(2500);
    emit back_to_main(false);
    event->accept();
}

// ---- dragging by the background ----

void MiniWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Remembers where inside the frame it was grabbed. Grabbed at (510, 320) with the frame at
        // (500, 300), the offset is (10, 20); a cursor at (610, 340) then puts the window at (600,
        // 320).
        _drag_offset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MiniWidget::mouseMoveEvent(QMouseEvent* event) {
    // Needs both a drag begun on the background and the left button still held, so a stale offset
    // alone does not move the window.
    if (_drag_offset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *_drag_offset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MiniWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _drag_offset.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

void MiniWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    widget_mini::_round_corners(this);
}

// ---- the current player ----

void MiniWidget::_set_current(qint64 uid, const std::optional<QString>& name) {
    current_uid = uid;
    current_name = name;
    _show_current();
}

void MiniWidget::_show_current() {
    // A missing and an empty name are treated alike and replaced by "UID" and the number.
    const QString shown = current_name && !current_name->isEmpty()
                              ? *current_name
                              : QStringLiteral("UID ") + QString::number(current_uid.value_or(0));
    viewing->setTextFormat(Qt::RichText);
    // The label uses rich text for the bold tags, so the translated line is escaped after the name
    // has been put in; a "<" in a name then shows as a character.
    viewing->setText(QStringLiteral("<b>") + i18n::tr(QStringLiteral("ov_viewing"), {{"name", shown}}).toHtmlEscaped() +
                     QStringLiteral("</b>"));
}

// The button is disabled while the lookup runs and is enabled again by _on_detect whatever the
// answer.
void MiniWidget::_detect() {
    if (running(_detect_worker)) {
        return;
    }
    detect_btn->setEnabled(false);
    detect_btn->setText(QStringLiteral("… ") + i18n::tr(QStringLiteral("ov_detecting")));
    auto* w = new CurrentPlayerWorker(_client, this);
    connect(w, &CurrentPlayerWorker::done, this, &MiniWidget::_on_detect);
    _keep_until_finished(w);
    _detect_worker = w;
    w->start();
}

void MiniWidget::_on_detect(const fm26_live::PlayerInfo& info) {
    detect_btn->setEnabled(true);
    detect_btn->setText(detect_label());
    if (info.uid) {
        _set_current(*info.uid, info.name);
    } else {
        // The previous player stays current when nobody was found.
        _flash_footer(i18n::tr(QStringLiteral("ov_detect_fail")));
    }
}

void MiniWidget::_pick() {
    if (running(_players_worker)) {
        return;
    }
    pick_btn->setEnabled(false);
    pick_btn->setText(QStringLiteral("… ") + i18n::tr(QStringLiteral("ov_loading_players")));
    auto* w = new PlayersWorker(_client, false, this);
    connect(w, &PlayersWorker::done, this, &MiniWidget::_open_picker);
    _keep_until_finished(w);
    _players_worker = w;
    w->start();
}

void MiniWidget::_open_picker(const PlayerList& players) {
    // The button is restored before the list is looked at, so an empty list does not leave it
    // disabled.
    pick_btn->setEnabled(true);
    pick_btn->setText(pick_label());
    if (players.empty()) {
        _flash_footer(i18n::tr(QStringLiteral("ov_no_players")));
        return;
    }
    PickerDialog picker(_client, players, this);
    // The dialog blocks here until it is closed. A confirmed dialog without a picked player
    // changes nothing.
    if (picker.exec() == QDialog::Accepted && picker.picked) {
        _set_current(picker.picked->first, picker.picked->second);
    }
}

// ---- the balance ----

void MiniWidget::_refresh_balance() {
    auto* w = new BalanceWorker(_client, this);
    connect(w, &BalanceWorker::got, this, &MiniWidget::_on_balance);
    _keep_until_finished(w);
    _credit_threads.emplace_back(w);
    w->start();
}

void MiniWidget::_on_balance(const QVariant& balance) {
    _drop_finished_threads();
    take_balance(balance);
    // The same condition under which take_balance accepts a reading, so _balance is certain to
    // hold a value here and a reading it ignored is not announced.
    if (balance.isValid() && _outstanding == 0) {
        emit balance_seen(*_balance);
    }
}

void MiniWidget::take_balance(const QVariant& balance) {
    // While jobs run, their reservations are what keeps the wallet honest; a
    // read taken in the middle would count spent credits twice.
    if (!balance.isValid() || _outstanding > 0) {
        return;
    }
    _balance = balance.toLongLong();
    // No job is outstanding at this point, so nothing can still hold a reservation.
    _reserved = 0;
    _show_balance();
    // Credits bought since the wallet ran dry: the out-of-credits notice and
    // the Buy button no longer stand.
    if (buy_btn->isVisibleTo(this) && *_balance >= widget_mini::_tier_cost(_tier_key())) {
        // isVisibleTo asks whether the button would show in this window; isVisible would be false
        // while the overlay itself is hidden. Refreshing the footer replaces the old notice with
        // the counters.
        buy_btn->hide();
        _update_footer();
    }
}

// Until the new balance arrives the wallet counts as unknown. A reading that comes in while jobs
// are outstanding is ignored, but booking the last of them asks again.
void MiniWidget::wallet_switched() {
    // The old wallet's balance must not stand for the new one.
    _balance.reset();
    credits_lbl->setText(i18n::tr(QStringLiteral("credits_loading_ov")));
    _refresh_balance();
}

// With no balance known the label keeps its loading text.
void MiniWidget::_show_balance() {
    if (_balance) {
        credits_lbl->setText(QString::number(*_balance) + QLatin1Char(' ') + i18n::tr(QStringLiteral("credits_short")));
    }
}

void MiniWidget::_buy_credits() {
    emit buy_credits_requested();
    _refresh_balance();
}

// With a known player, opens the diagnosis for that player; otherwise it asks the game to reload
// its skin. The dialog goes to the left of the overlay but not past the screen coordinate 0: with
// the overlay at x 200 and a dialog 400 wide, 200 - 400 - 12 is -212, so it is placed at 0.
void MiniWidget::_reload_faces() {
    if (current_uid) {
        // The reasons for the player on screen rather than the general advice.
        auto* dialog = new DoctorDialog(_client, *current_uid, current_name, this, theme::DARK);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Beside the overlay, which stays in sight over the game.
        dialog->move(std::max(0, x() - dialog->width() - 12), y());
        dialog->show();
        return;
    }
    const bool reloaded = _client->reload_skin();
    _flash_footer(i18n::tr(reloaded ? QStringLiteral("ov_reloaded") : QStringLiteral("ov_reload_no_fm")));
}

// ---- the burst queue ----

std::optional<qint64> MiniWidget::_projected() const {
    // An unknown balance gives no value rather than 0, so callers can tell "not read yet" from
    // "empty". With a balance of 20 and two waiting jobs of 6 credits each, the result is 8.
    if (!_balance) {
        return std::nullopt;
    }
    return *_balance - _reserved;
}

QString MiniWidget::_tier_key() const {
    const QString key = tier_c->currentData().toString();
    // Falls back to a fixed tier when the selector has no current item.
    return key.isEmpty() ? QStringLiteral("mini") : key;
}

ojson MiniWidget::_overlay_overrides() const {
    // The panel is created on first use; until then there are no overrides. Once created, its
    // choices count even while it is hidden.
    return _presets != nullptr ? _presets->overrides() : ojson::object();
}

void MiniWidget::_generate_current() {
    if (!current_uid) {
        _flash_footer(i18n::tr(QStringLiteral("ov_pick_first")));
        return;
    }
    // A player can have only one unfinished job at a time; the uid leaves _active when that job is
    // booked.
    if (_active.count(*current_uid) != 0) {
        _flash_footer(i18n::tr(QStringLiteral("ov_already_queued"),
                               {{"name", current_name.value_or(QString::number(*current_uid))}}));
        return;
    }
    const QString tier = _tier_key();
    const int cost = widget_mini::_tier_cost(tier);
    // With an unknown balance the request goes ahead, and the service's own answer decides.
    if (const auto projected = _projected(); projected && *projected < cost) {
        _flash_footer(
            i18n::tr(QStringLiteral("ov_out_credits"), {{"tier", _tier_name(tier)}, {"cost", QString::number(cost)}}));
        buy_btn->show();
        return;
    }
    // Has to be lowered before _enqueue, which refuses new jobs while the flag stands, whether it
    // was raised by Stop or by an empty wallet.
    _shared->stop = false;
    _user_stopped = false;  // a click after Stop goes on with the burst
    buy_btn->hide();
    _enqueue(*current_uid, current_name, std::nullopt);
}

// Returns true only if a job was really started. It repeats the checks for duplicates and credits
// because _queue_team calls it in a loop, where each accepted job changes the outcome for the
// next.
bool MiniWidget::_enqueue(qint64 uid, const std::optional<QString>& name, const std::optional<QString>& club_name) {
    if (uid <= 0 || _active.count(uid) != 0 || _shared->stop) {
        return false;
    }
    const QString tier = _tier_key();
    const int cost = widget_mini::_tier_cost(tier);
    if (const auto projected = _projected(); projected && *projected < cost) {
        _raise_stop();
        return false;
    }
    if (_outstanding == 0) {
        _user_stopped = false;  // a new burst
    }
    _active.insert(uid);
    const int id = _next_job++;
    face_pipeline::Request request;
    request.uid = uid;
    request.name = name;
    request.model = tier;
    // The style is captured now, so changing the presets later affects only faces queued
    // afterwards.
    request.overrides = _overlay_overrides();
    if (club_name) {
        request.overrides["club_name"] = club_name->toStdString();
    }
    // The wallet the reservation was made against pays for the face, even
    // when another one is restored while it waits.
    request.wallet = _client->wallet_id();
    Entry& entry = _jobs[id];
    entry.uid = uid;
    entry.name = name;
    entry.model = tier;
    entry.state = QStringLiteral("queued");
    entry.reserved = cost;
    // Shared by the row's entry and the job, so either can claim it, and it lives as long as one
    // of them does.
    entry.ticket = std::make_shared<std::atomic<int>>(widget_mini::WAITING);
    ++_outstanding;
    // Reserved at once and not when the service charges, so the next credit check already counts
    // this job.
    _reserved += cost;
    // The row has to exist before the job starts, because the slots write to its labels without
    // testing them for null.
    _add_row(entry);
    _set_reload(QString());
    _pool.start(new MiniJob(_client, &_signals, id, std::move(request), _shared, entry.ticket));
    _update_footer();
    return true;
}

void MiniWidget::_add_row(Entry& entry) {
    auto* row = new QFrame(queue_holder);
    row->setObjectName(QStringLiteral("row"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(9, 6, 9, 6);
    entry.name_lbl = new QLabel(
        entry.name && !entry.name->isEmpty() ? *entry.name : QStringLiteral("UID ") + QString::number(entry.uid), row);
    entry.name_lbl->setObjectName(QStringLiteral("rowName"));
    entry.name_lbl->setTextFormat(Qt::PlainText);
    entry.status_lbl = new QLabel(row);
    entry.status_lbl->setTextFormat(Qt::PlainText);
    h->addWidget(entry.name_lbl, 1);
    h->addWidget(entry.status_lbl);
    entry.row = row;
    // The state is applied only after the labels exist, since _set_state writes into status_lbl.
    _set_state(entry, entry.state);
    queue_box->insertWidget(0, row);
}

// Without a tip the label keeps the tooltip it had. A state missing from the table is still stored
// in the entry, though the label does not change.
void MiniWidget::_set_state(Entry& entry, const QString& state, const std::optional<QString>& tip) {
    entry.state = state;
    if (const auto* s = state_of(state)) {
        entry.status_lbl->setText(i18n::tr(QString::fromLatin1(s->text_key)));
        entry.status_lbl->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(s->colour)));
    }
    if (tip) {
        entry.status_lbl->setToolTip(*tip);
    }
}

void MiniWidget::_on_status(int job, const QString& state) {
    const auto it = _jobs.find(job);
    // A job already booked must not be counted as cooking again, so its late reports are dropped.
    if (it == _jobs.end() || it->second.released) {
        return;
    }
    if (state == QLatin1String("cooking")) {
        ++_cooking;
    }
    _set_state(it->second, state);
    _update_footer();
}

// Replaces the uid or the earlier name in the row once the job has learned the player's name.
void MiniWidget::_on_named(int job, const QString& name) {
    const auto it = _jobs.find(job);
    if (it == _jobs.end()) {
        return;
    }
    it->second.name = name;
    it->second.name_lbl->setText(name);
}

// Ends a job's row. The outcome is sorted in a fixed order: the skip marker, then an empty wallet,
// then success or failure. Each path sets the row's state and books the job once.
void MiniWidget::_on_finished(int job, bool ok, const QString& message, const QVariant& credits) {
    const auto it = _jobs.find(job);
    if (it == _jobs.end()) {
        return;
    }
    Entry& entry = it->second;
    if (entry.released) {
        return;  // withdrawn before it started, and booked then
    }
    if (credits.isValid()) {
        // Jobs finish in another order than the service charged them: the
        // lowest balance it reported during the burst is the nearest to true.
        const qint64 reported = credits.toLongLong();
        // With 100 credits and jobs reporting 88 and then 94, the balance stays at 88, because the
        // later message carries the older figure.
        _balance = _balance ? std::min(*_balance, reported) : reported;
        _show_balance();
        emit balance_seen(*_balance);
    }
    // Judged by the state before this result, so it has to come ahead of the _set_state calls
    // below, which overwrite it.
    if (entry.state == QLatin1String("cooking")) {
        _cooking = std::max(0, _cooking - 1);
    }
    if (message == widget_mini::SKIP_MARKER) {
        _set_state(entry, QStringLiteral("skipped"));
        _book_finished(job, QStringLiteral("skipped"));
        return;
    }
    // An empty wallet counts as skipped rather than failed, and it stops the rest of the burst
    // instead of letting each job run into the same refusal.
    if (!ok && message.contains(QLatin1String("insufficient"), Qt::CaseInsensitive)) {
        _raise_stop();
        _set_state(entry, QStringLiteral("skipped"), message);
        _book_finished(job, QStringLiteral("skipped"));
        return;
    }
    if (ok) {
        _set_state(entry, QStringLiteral("done"), message.isEmpty() ? std::nullopt : std::optional<QString>(message));
    } else {
        _set_state(entry, QStringLiteral("failed"), message);
    }
    _book_finished(job, ok ? QStringLiteral("done") : QStringLiteral("failed"));
}

// Arrives after the job was booked, so the row may already have been cleared from the list. Only
// the label changes: the entry's state stays "done", and the list can still be cleared of it.
void MiniWidget::_on_conflict(int job, const QString& packs) {
    const auto it = _jobs.find(job);
    if (it == _jobs.end()) {
        return;
    }
    const i18n::Values pack{{QStringLiteral("pack"), packs}};
    it->second.status_lbl->setText(i18n::tr(QStringLiteral("ov_conflict"), pack));
    it->second.status_lbl->setStyleSheet(QStringLiteral("color: #f0c674;"));
    it->second.status_lbl->setToolTip(i18n::tr(QStringLiteral("install_conflict"), pack));
}

void MiniWidget::_raise_stop() {
    // A job that met the empty wallet may have set the flag already.
    _shared->stop = true;
    buy_btn->show();
}

// Withdraws jobs that have not started and lets the others end by themselves. A second call during
// the same stop does nothing.
void MiniWidget::_stop_burst() {
    if (_outstanding == 0 || _user_stopped) {
        return;
    }
    _user_stopped = true;
    // Jobs reading skip themselves before they send; jobs already at the
    // service are paid for and go on to the install.
    _shared->stop = true;
    std::vector<int> waiting;
    for (auto& [id, entry] : _jobs) {
        if (entry.state == QLatin1String("queued") && !entry.released && entry.ticket) {
            int expected = widget_mini::WAITING;
            // Fails if the job has started in the meantime, although its row still says queued.
            // Such a job is left alone and books itself through _on_finished.
            if (entry.ticket->compare_exchange_strong(expected, widget_mini::WITHDRAWN)) {
                waiting.push_back(id);
            }
        }
    }
    // Booking follows after the walk through _jobs, as the last booking may already write the
    // summary and start a balance read.
    for (const int id : waiting) {
        _set_state(_jobs.at(id), QStringLiteral("skipped"));
        _book_finished(id, QStringLiteral("skipped"));
    }
    if (_outstanding > 0) {
        _update_footer();
        // Written after _update_footer, which would otherwise replace the message with the
        // counters.
        _flash_footer(i18n::tr(QStringLiteral("ov_stopping"), {{"n", QString::number(_outstanding)}}));
    }
}

// Stops the burst and returns how many jobs are still running; 0 tells the caller that there is
// nothing to wait for.
int MiniWidget::stop_for_quit() {
    if (_outstanding > 0) {
        _stop_burst();
    }
    return _outstanding;
}

// Releases the reservation, counts the outcome and, with the last job, closes the burst. With a
// balance of 20 and one job of 6 reserved, 14 are free; when the service reports 14, the
// reservation has to go as well, or only 8 would seem free.
void MiniWidget::_book_finished(int job, const QString& outcome) {
    Entry& entry = _jobs.at(job);
    if (!entry.released) {
        _reserved = std::max<qint64>(0, _reserved - entry.reserved);
        entry.released = true;
    }
    if (outcome == QLatin1String("skipped")) {
        ++_skipped;
    } else if (outcome == QLatin1String("done")) {
        ++_done;
    } else {
        ++_failed;
    }
    // From here on the same player can be queued again.
    _active.erase(entry.uid);
    _outstanding = std::max(0, _outstanding - 1);
    _update_footer();
    if (_outstanding != 0) {
        return;
    }
    // A stop by the user takes precedence over the other summaries. A burst with failures only
    // gets no line here; its rows and the footer show them.
    if (_user_stopped) {
        _set_reload(i18n::tr(QStringLiteral("ov_stopped"),
                             {{"done", QString::number(_done)}, {"sk", QString::number(_skipped)}}));
    } else if (_done > 0 && _skipped > 0) {
        _set_reload(i18n::tr(QStringLiteral("ov_done_skipped"),
                             {{"done", QString::number(_done)}, {"sk", QString::number(_skipped)}}));
    } else if (_done > 0) {
        _set_reload(i18n::tr(QStringLiteral("ov_done_reload")));
    } else if (_skipped > 0) {
        _set_reload(i18n::tr(QStringLiteral("ov_all_skipped")));
    }
    // Asked for only now that nothing is outstanding, because take_balance ignores readings before
    // that. It replaces the estimate kept during the burst.
    _refresh_balance();
}

void MiniWidget::_update_footer() {
    stop_btn->setVisible(_outstanding > 0);
    stop_btn->setEnabled(!_user_stopped);
    if (_jobs.empty() && _outstanding == 0) {
        footer->setText(i18n::tr(QStringLiteral("ov_queue_empty")));
        clear_btn->hide();
        return;
    }
    // Cooking and done are shown even at 0, the other counts only when they are not. With 1
    // cooking, 2 done, 0 skipped, 1 failed and 3 outstanding there are four parts; the cooking job
    // is also among the 3.
    QStringList parts = {QStringLiteral("%1 %2").arg(_cooking).arg(i18n::tr(QStringLiteral("ov_footer_cooking"))),
                         QStringLiteral("%1 %2").arg(_done).arg(i18n::tr(QStringLiteral("ov_footer_done")))};
    for (const auto& [count, key] : {std::pair{_skipped, "ov_footer_skipped"}, std::pair{_failed, "ov_footer_failed"},
                                     std::pair{_outstanding, "ov_footer_inflight"}}) {
        if (count != 0) {
            parts << QStringLiteral("%1 %2").arg(count).arg(i18n::tr(QString::fromLatin1(key)));
        }
    }
    footer->setText(parts.join(QStringLiteral(" · ")));
    clear_btn->setVisible(_done + _failed + _skipped > 0);
}

void MiniWidget::_set_reload(const QString& text) {
    // An empty line takes no room.
    reload_lbl->setText(text);
    reload_lbl->setVisible(!text.isEmpty());
}

// There is no timer: the text stays until the next message or _update_footer. Code that needs both
// has to call this one last.
void MiniWidget::_flash_footer(const QString& text) {
    footer->setText(text);
}

void MiniWidget::_clear_list() {
    for (auto it = _jobs.begin(); it != _jobs.end();) {
        const QString& s = it->second.state;
        if (s == QLatin1String("done") || s == QLatin1String("failed") || s == QLatin1String("skipped")) {
            it->second.row->deleteLater();
            // deleteLater acts only when control returns to the event loop, so the row is hidden
            // to disappear at once.
            it->second.row->hide();
            it = _jobs.erase(it);
        } else {
            ++it;
        }
    }
    // The counters go back to 0 together with the finished rows; jobs still under way keep their
    // rows and are counted when they end.
    _done = _failed = _skipped = 0;
    _set_reload(QString());
    _update_footer();
}

// ---- the squad batch ----

void MiniWidget::_scan_team() {
    if (!current_uid) {
        _flash_footer(i18n::tr(QStringLiteral("ov_pick_first")));
        return;
    }
    if (running(_scan)) {
        return;
    }
    scan_btn->setEnabled(false);
    scan_btn->setText(i18n::tr(QStringLiteral("ov_scanning")));
    batch_btn->hide();
    // Both results live in shared pointers, because the thread writes them and the slot reads them
    // after this method has returned. The slot runs only after the thread has finished, so no lock
    // is needed.
    auto result = std::make_shared<TeamSummary>();
    auto screen_club = std::make_shared<std::optional<QString>>();
    // Copied, so the scan keeps to this player even if another one becomes current meanwhile.
    const qint64 uid = *current_uid;
    auto* t = new CallThread(
        [client = _client, uid, result, screen_club] {
            *result = client->scan_team(uid);  // never fails: errors in the answer
            // Capture and text recognition take a while: here, not on the
            // interface thread, and only when memory did not name the club.
            if (!result->error && !result->club_name && !result->missing.empty()) {
                *screen_club = client->_ocr_club_name();
            }
        },
        this);
    t->setObjectName(QStringLiteral("MiniScan"));
    // Delivered on the UI thread once the thread has ended.
    connect(t, &QThread::finished, this, [this, result, screen_club] { _on_scan(*result, *screen_club); });
    _keep_until_finished(t);
    _scan = t;
    t->start();
}

void MiniWidget::_on_scan(const TeamSummary& result, const std::optional<QString>& screen_club) {
    scan_btn->setEnabled(true);
    scan_btn->setText(scan_label());
    if (result.error) {
        _flash_footer(i18n::tr(QStringLiteral("ov_scan_prefix"), {{"err", *result.error}}));
        return;
    }
    const QString club = result.club_name.value_or(QStringLiteral("team"));
    _squad_club = result.club_name ? result.club_name : screen_club;
    // A new scan replaces the players left from an earlier one instead of adding to them.
    _pending.clear();
    for (const auto& [uid, name] : result.missing) {
        _pending.push_back(uid);
    }
    if (_pending.empty()) {
        _flash_footer(i18n::tr(QStringLiteral("ov_all_have"), {{"club", club}, {"n", QString::number(result.count)}}));
        return;
    }
    batch_btn->setText(i18n::tr(QStringLiteral("ov_gen_n"), {{"n", QString::number(_pending.size())}, {"club", club}}));
    batch_btn->show();
    _flash_footer(
        i18n::tr(QStringLiteral("ov_need_faces"),
                 {{"club", club}, {"need", QString::number(_pending.size())}, {"have", QString::number(result.have)}}));
}

// Takes the scanned list and queues it, reading the balance first if it is not known, since the
// number of affordable faces depends on it.
void MiniWidget::_on_generate_team() {
    if (running(_batch_balance)) {
        return;
    }
    std::vector<qint64> list;
    // The swap empties _pending, so the same list cannot be queued twice.
    list.swap(_pending);
    batch_btn->hide();
    if (_balance) {
        _queue_team(std::move(list));
        return;
    }
    // The balance comes from the service, which may answer slowly: read on a
    // thread of its own, the batch goes on when it is known.
    auto* w = new BalanceWorker(_client, this);
    connect(w, &BalanceWorker::got, this, [this, list](const QVariant& read) mutable {
        if (!read.isValid()) {
            _flash_footer(i18n::tr(QStringLiteral("ov_balance_retry")));
            // A failed read gives the list back and shows the button again, so the batch can be
            // retried without a new scan.
            _pending = std::move(list);
            batch_btn->show();
            return;
        }
        // Another reading may have set the balance while this one was under way; that value is
        // then kept.
        if (!_balance) {
            _balance = read.toLongLong();
            _show_balance();
            emit balance_seen(*_balance);
        }
        _queue_team(std::move(list));
    });
    _keep_until_finished(w);
    _batch_balance = w;
    w->start();
}

void MiniWidget::_queue_team(std::vector<qint64> list) {
    const QString tier = _tier_key();
    const int cost = widget_mini::_tier_cost(tier);
    // Only whole faces count. With a balance of 50, 8 reserved and a cost of 10, 42 / 10 gives 4;
    // a list of 7 then queues its first 4 and reports 3 as short. The lower limit of 0 keeps a
    // negative remainder from becoming a huge count in the later cast.
    const qint64 affordable = std::max<qint64>(0, _projected().value_or(0)) / cost;
    if (affordable == 0) {
        _flash_footer(
            i18n::tr(QStringLiteral("ov_out_credits"), {{"tier", _tier_name(tier)}, {"cost", QString::number(cost)}}));
        buy_btn->show();
        return;
    }
    _shared->stop = false;
    _user_stopped = false;
    buy_btn->hide();
    _skipped = 0;
    int queued = 0;
    const size_t take = std::min<size_t>(list.size(), static_cast<size_t>(affordable));
    for (size_t i = 0; i < take; ++i) {
        // Counts what was really accepted: a player already in the queue is refused, so the number
        // can be smaller than take.
        queued += _enqueue(list[i], std::nullopt, _squad_club) ? 1 : 0;
    }
    if (list.size() > take) {
        _flash_footer(i18n::tr(QStringLiteral("ov_queued_afford"),
                               {{"n", QString::number(queued)}, {"short", QString::number(list.size() - take)}}));
        buy_btn->show();
    } else {
        // Shown after the loop, because each accepted job rewrites the footer.
        _flash_footer(i18n::tr(QStringLiteral("ov_queued"), {{"n", QString::number(queued)}}));
    }
}

// ---- the preset panel ----

void MiniWidget::_toggle_presets() {
    // Created at the first click as a child of this window, so it is destroyed with it and keeps
    // its choices between openings.
    if (_presets == nullptr) {
        _presets = new PresetPanel(this);
        connect(_presets, &PresetPanel::done, this, &MiniWidget::_hide_presets);
    }
    if (_presets->isVisible()) {
        _hide_presets();
        return;
    }
    // Gives the panel its final size before it is first shown; the position below is computed from
    // its width.
    _presets->adjustSize();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int top = gear_btn->mapToGlobal(QPoint(0, gear_btn->height())).y() + 5;
    const int right = frameGeometry().x() + frameGeometry().width();
    // Aligns the right edges, then keeps 4 pixels to the screen's sides. With the overlay ending
    // at 1900, a panel 268 wide starts at 1632; on a screen 1920 wide the limit is 1648, so 1632
    // stands.
    int left = right - _presets->width();
    left = std::min(left, area.x() + area.width() - 4 - _presets->width());
    left = std::max(left, area.x() + 4);
    _presets->move(left, top);
    _presets->show();
    _presets->raise();
    // The button toggles itself on each click, so its state is set explicitly to match the panel.
    gear_btn->setChecked(true);
}

// Also reached through Done and _back_to_main, where the gear was not clicked and would otherwise
// stay highlighted.
void MiniWidget::_hide_presets() {
    if (_presets != nullptr) {
        _presets->hide();
    }
    gear_btn->setChecked(false);
}
