#pragma once
// The in-game overlay: a small frameless window that stays on top of the game
// without ever taking the foreground from it. It follows the person on screen
// through the bridge file, queues faces on its own pool of eight (each job
// walks the whole road of a face), reads a whole squad and queues the members
// without a face, and keeps the wallet from being overspent with a local
// reservation per queued job. It knows nothing of the main window: it asks
// for it, and for a purchase, through its signals.
#include <QPointer>
#include <QRunnable>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QVariant>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "client/api_client.h"
#include "client/face_pipeline.h"

class PresetPanel;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace widget_mini {

// The credits a face of `tier` costs here; a tier missing from the price
// table is priced as a standard one.
int _tier_cost(const QString& tier);

inline constexpr int WIDTH = 310;
inline constexpr int QUEUE_HEIGHT = 220;
inline constexpr int MARGIN = 24;
inline constexpr int POLL_SLICES = 20;
inline constexpr int SLICE_MS = 100;
inline constexpr int POOL_SIZE = 8;

// The overlay's look; the preset panel wears it too.
extern const QString STYLE;

// What a job reports as its message when it skipped itself; no error text of
// the service or the system reads like it.
extern const QString SKIP_MARKER;

// The job states and their colours.
struct JobState {
    const char* state;
    const char* text_key;
    const char* colour;
};
inline constexpr std::array<JobState, 6> JOB_STATES = {{
    {"queued", "ov_row_queued", "#9aa4b0"},
    {"reading", "ov_reading", "#c9a227"},
    {"cooking", "ov_cooking", "#7cc4ff"},
    {"done", "ov_installed", "#39d353"},
    {"failed", "ov_failed", "#e5534b"},
    {"skipped", "ov_skipped", "#7a828c"},
}};

// Rounded corners without a compositor: what lies outside the card is not
// part of the window.
void _round_corners(QWidget* window);

// The back-to-full-app picture: four corner brackets, 32×32.
QImage _expand_icon();

}  // namespace widget_mini

// Follows the bridge file: resolves its content only when it changes and
// reports a person only when the bridge named them.
class BridgePoller : public QThread {
    Q_OBJECT
public:
    using Resolve = std::function<fm26_live::PlayerInfo()>;
    BridgePoller(Resolve resolve, QString path, QObject* parent);
    void stop() { _run = false; }

signals:
    void followed(qint64 uid, QString name);

protected:
    void run() override;

private:
    Resolve _resolve;
    QString _path;
    std::atomic<bool> _run{true};
};

// Runs one call on its own thread (the squad scan, the warm-up).
class CallThread : public QThread {
    Q_OBJECT
public:
    CallThread(std::function<void()> call, QObject* parent);

protected:
    void run() override;

private:
    std::function<void()> _call;
};

// The pool's reports; lives on the UI thread, so every report is delivered
// there, queued.
class JobSignals : public QObject {
    Q_OBJECT
signals:
    void status(int job, QString state);
    void named(int job, QString name);
    void finished(int job, bool ok, QString message, QVariant credits);
    // After `finished`: other packs (their folders) map the installed person too.
    void conflict(int job, QString packs);
};

// What the jobs share with the overlay for the overlay's whole life.
struct JobShared {
    std::atomic<bool> stop{false};  // credits ran out, or the user stopped the burst
    std::mutex install_lock;        // one whole install at a time
};

// Who takes a job that waits for a pool slot: the pool thread that starts
// it, or the overlay that withdraws it; never both.
namespace widget_mini {
enum JobTicket : int { WAITING = 0, STARTED = 1, WITHDRAWN = 2 };
}  // namespace widget_mini

// One queued face on a pool thread: the client's road of a face, reported.
class MiniJob : public QRunnable {
public:
    MiniJob(std::shared_ptr<const VisarroClient> client, JobSignals* signals_, int job, face_pipeline::Request request,
            std::shared_ptr<JobShared> shared, std::shared_ptr<std::atomic<int>> ticket);
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
    JobSignals* _signals;
    int _job;
    face_pipeline::Request _request;
    std::shared_ptr<JobShared> _shared;
    std::shared_ptr<std::atomic<int>> _ticket;
};

class MiniWidget : public QWidget {
    Q_OBJECT
public:
    explicit MiniWidget(std::shared_ptr<const VisarroClient> client);
    ~MiniWidget() override;

    void show_overlay();
    bool busy() const;
    void wait_threads(int ms = 4000);
    // Faces queued and not yet finished.
    bool making_faces() const { return _outstanding > 0; }
    // Before the application ends: nothing more is sent; answers how many
    // faces are still on their way (the service may have them already).
    int stop_for_quit();
    // A balance read elsewhere (a purchase watched by the main window): taken
    // as the overlay's own reads are.
    void take_balance(const QVariant& balance);
    // Another wallet: its balance is not known yet.
    void wallet_switched();

signals:
    // The user asks for the full window; `activate` brings it to the front.
    void back_to_main(bool activate);
    void buy_credits_requested();
    // Every balance the overlay learns, so the main window shows the same.
    void balance_seen(qint64 credits);

public:
    // The player that Generate and Scan act on.
    void _set_current(qint64 uid, const std::optional<QString>& name);
    void _detect();
    void _on_detect(const fm26_live::PlayerInfo& info);
    void _pick();
    void _open_picker(const std::vector<std::pair<std::uint32_t, QString>>& players);
    void _refresh_balance();
    void _on_balance(const QVariant& balance);
    void _buy_credits();
    void _reload_faces();
    void _back_to_main();
    void _retire_poller(int ms);
    void _start_poller();

    // The burst queue.
    void _generate_current();
    void _stop_burst();
    bool _enqueue(qint64 uid, const std::optional<QString>& name, const std::optional<QString>& club_name);
    std::optional<qint64> _projected() const;
    QString _tier_key() const;
    ojson _overlay_overrides() const;
    void _clear_list();
    void _flash_footer(const QString& text);
    void _set_reload(const QString& text);
    void _update_footer();
    void _raise_stop();
    void _on_status(int job, const QString& state);
    void _on_named(int job, const QString& name);
    void _on_finished(int job, bool ok, const QString& message, const QVariant& credits);
    void _on_conflict(int job, const QString& packs);

    // The squad batch.
    void _scan_team();
    void _on_scan(const TeamSummary& result, const std::optional<QString>& screen_club = std::nullopt);
    void _on_generate_team();
    void _queue_team(std::vector<qint64> list);

    // The preset panel.
    void _toggle_presets();
    void _hide_presets();

    // The person resolution the poller runs; the client's by default.
    BridgePoller::Resolve _resolve;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TstMiniWidget;
    friend class TstOverlayBurst;
    friend class TstOverlayFollow;

    struct Entry {
        qint64 uid = 0;
        std::optional<QString> name;
        QString model;
        QString state;
        int reserved = 0;
        bool released = false;
        std::shared_ptr<std::atomic<int>> ticket;
        QFrame* row = nullptr;
        QLabel* name_lbl = nullptr;
        QLabel* status_lbl = nullptr;
    };

    void _build();
    void _show_current();
    void _add_row(Entry& entry);
    void _set_state(Entry& entry, const QString& state, const std::optional<QString>& tip = std::nullopt);
    void _book_finished(int job, const QString& outcome);
    void _show_balance();
    void _drop_finished_threads();
    void _keep_until_finished(QThread* thread);
    QString _tier_name(const QString& tier) const;

    std::shared_ptr<const VisarroClient> _client;
    std::optional<qint64> current_uid;
    std::optional<QString> current_name;

    QPointer<BridgePoller> _poller;
    std::vector<QPointer<QThread>> _graveyard;
    QPointer<QThread> _warm;
    bool _warm_started = false;
    std::vector<QPointer<QThread>> _credit_threads;
    QPointer<QThread> _detect_worker;
    QPointer<QThread> _players_worker;
    std::optional<qint64> _balance;
    std::optional<QPoint> _drag_offset;
    PresetPanel* _presets = nullptr;

    // The queue; touched on the UI thread only, apart from the shared stop
    // flag and install lock.
    JobSignals _signals;
    std::shared_ptr<JobShared> _shared = std::make_shared<JobShared>();
    std::map<int, Entry> _jobs;
    int _next_job = 1;
    std::set<qint64> _active;
    int _outstanding = 0;
    int _cooking = 0;
    int _done = 0;
    int _failed = 0;
    int _skipped = 0;
    qint64 _reserved = 0;
    bool _user_stopped = false;  // this burst was stopped by the user
    // Declared after the signals: destroyed first, so no job outlives them.
    QThreadPool _pool;

    // The squad batch.
    QPointer<QThread> _scan;
    std::vector<qint64> _pending;
    std::optional<QString> _squad_club;
    QPointer<QThread> _batch_balance;  // the batch's balance read

    // Widgets.
    QLabel* credits_lbl = nullptr;
    QPushButton* back_btn = nullptr;
    QPushButton* close_btn = nullptr;
    QPushButton* detect_btn = nullptr;
    QPushButton* pick_btn = nullptr;
    QLabel* viewing = nullptr;
    QComboBox* tier_c = nullptr;
    QPushButton* gear_btn = nullptr;
    QPushButton* gen_btn = nullptr;
    QPushButton* scan_btn = nullptr;
    QPushButton* batch_btn = nullptr;
    QWidget* queue_holder = nullptr;
    QVBoxLayout* queue_box = nullptr;
    QLabel* footer = nullptr;
    QPushButton* clear_btn = nullptr;
    QPushButton* stop_btn = nullptr;
    QLabel* reload_lbl = nullptr;
    QPushButton* buy_btn = nullptr;
    QPushButton* reload_btn = nullptr;
};
