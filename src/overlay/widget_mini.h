#pragma once
// The in-game overlay: a small frameless window that stays on top of the game
// without ever taking the foreground from it. It follows the person on screen
// through the bridge file, queues faces on its own pool of eight (each job
// reads memory, builds the prompt, generates, backs up and installs), reads a
// whole squad and queues the members without a face, and keeps the wallet
// from being overspent with a local reservation per queued job.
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

class MainWindow;
class PresetPanel;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace widget_mini {

// The model tiers in the order offered, with their price in credits (the main
// window charges the same).
inline constexpr std::array<std::pair<const char*, int>, 3> TIER_COST = {
    {{"mini", 6}, {"standard", 10}, {"premium", 20}}};
// A tier missing from the table is priced as the standard one.
int _tier_cost(const QString& tier);

inline constexpr int WIDTH = 310;
inline constexpr int QUEUE_HEIGHT = 220;
inline constexpr int MARGIN = 24;
// The same rule as the client's own reading of the bridge file.
inline constexpr qint64 BRIDGE_FRESH_MS = api_client::_BRIDGE_MAX_AGE_MS;
inline constexpr qint64 BRIDGE_MAX_BYTES = api_client::_BRIDGE_MAX_BYTES;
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
inline constexpr std::array<JobState, 5> JOB_STATES = {{
    {"reading", "ov_reading", "#c9a227"},
    {"cooking", "ov_cooking", "#7cc4ff"},
    {"done", "ov_installed", "#39d353"},
    {"failed", "ov_failed", "#e5534b"},
    {"skipped", "ov_skipped", "#7a828c"},
}};

// The bridge file's text, white space stripped, while it counts: present,
// modified at most 10 s before `now`, at most 1024 bytes and readable.
std::optional<QString> _bridge_reading(const QString& path, const QDateTime& now);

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
    std::atomic<bool> stop{false};  // set once credits ran out
    std::mutex install_lock;        // one whole install at a time
};

// One queued face, from the memory read to the install, on a pool thread.
class MiniJob : public QRunnable {
public:
    MiniJob(std::shared_ptr<const VisarroClient> client, JobSignals* signals_, int job, qint64 uid,
            std::optional<QString> name, QString model, std::shared_ptr<JobShared> shared, ojson overrides);
    void run() override;

private:
    std::shared_ptr<const VisarroClient> _client;
    JobSignals* _signals;
    int _job;
    qint64 _uid;
    std::optional<QString> _name;
    QString _model;
    std::shared_ptr<JobShared> _shared;
    ojson _overrides;
};

class MiniWidget : public QWidget {
    Q_OBJECT
public:
    MiniWidget(std::shared_ptr<const VisarroClient> client, MainWindow* main_window);
    ~MiniWidget() override;

    void show_overlay();
    bool busy() const;
    void wait_threads(int ms = 4000);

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
    void _on_scan(const TeamSummary& result);
    void _on_generate_team();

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
        QFrame* row = nullptr;
        QLabel* name_lbl = nullptr;
        QLabel* status_lbl = nullptr;
    };

    void _build();
    void _show_current();
    void _add_row(Entry& entry);
    void _set_state(Entry& entry, const QString& state, const std::optional<QString>& tip = std::nullopt);
    void _book_finished(int job, const QString& outcome);
    void _drop_finished_threads();
    void _keep_until_finished(QThread* thread);
    QString _tier_name(const QString& tier) const;

    std::shared_ptr<const VisarroClient> _client;
    QPointer<MainWindow> _main;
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
    // Declared after the signals: destroyed first, so no job outlives them.
    QThreadPool _pool;

    // The squad batch.
    QPointer<QThread> _scan;
    std::vector<qint64> _pending;
    std::optional<QString> _squad_club;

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
    QLabel* reload_lbl = nullptr;
    QPushButton* buy_btn = nullptr;
    QPushButton* reload_btn = nullptr;
};
