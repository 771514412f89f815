#pragma once
// The application's identity and its main window: the one VisarroClient of
// the process lives here and is handed to every worker, dialog and window.
// The window is one fixed screen: a header, the numbered workflow on the left
// (① player, ② customise, ③ generate) and the preview with ④ install on the
// right. A language switch rebuilds the widgets and puts the state back.
#include <QByteArray>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QThread>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "client/api_client.h"

class BalanceWorker;
class CurrentPlayerWorker;
class MiniWidget;
class PlayersWorker;
class PlayerSummaryWorker;
class StartupWorker;
class QBoxLayout;
class QComboBox;
class QTimer;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace main_app {

inline constexpr const char* APP_VERSION = KOVRAL_VERSION;
inline constexpr const char* BUILD = "2026.07.13";
inline constexpr std::array<const char*, 3> MODEL_ORDER = {"mini", "standard", "premium"};

// Credits one face costs in a model tier; a tier outside the table counts 6.
int MODEL_CREDITS(const QString& tier);

QString window_title();

// The absolute path of an asset file, or nothing when it is not installed.
std::optional<QString> _asset(const QString& name);

// The side of the busy spinner's square canvas for a preview of `size`.
int _spin_side(const QSize& size);

// "2,000": groups of three digits joined by commas.
QString _group_digits(qint64 value);

}  // namespace main_app

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    VisarroClient& client() { return *_client; }

    // The texts and guards of the window.
    QString _bal_text() const;
    QString _empty_preview_html() const;
    bool _running(const QThread* worker) const;
    bool _gen_busy() const;
    bool _read_busy() const;

    // Operations the buttons call; the flows behind them live with the
    // generation, detection, wallet and variant parts of the window.
    void generate(bool reroll = false);
    void refresh_player();
    void pick_player();
    void buy_credits();
    void open_wallet();
    void on_wallet_changed();
    void refresh_credits();
    void _start_balance_poll(int seconds = 120);
    void _on_poll_balance(const QVariant& balance);
    void open_setup();
    void open_swap();
    void clean_start();
    void install_and_reload();
    // Why the current player's face does not show in the game.
    void open_doctor();
    void _enter_mini();
    void _open_outputs();

    // The player box.
    void _apply_player(const fm26_live::PlayerInfo& info);
    void _apply_summary(const PlayerSummary& summary);

    // The generation flow.
    ojson _overrides() const;
    void _on_prep(const Demographics& demo, const Customization& cust, const prompt_builder::PromptFields& fields);
    void _on_done(const QByteArray& image, bool saved);
    void _on_credits_reported(const QVariant& credits);
    // The one balance both windows show.
    void _show_balance(qint64 credits);
    // The overlay asks through its signals; the window answers here.
    void _adopt_overlay(MiniWidget* overlay);
    // Before the process ends: nothing more is sent, and when faces are on
    // their way the user chooses to wait for them or to quit anyway.
    bool _settle_before_quit();
    int _faces_in_flight();
    void _on_fail(const QString& message);
    void _reenable();
    void _restore_preview();
    void _start_spinner();
    void _spin_tick();
    void _spin_draw();
    void _stop_spinner();

    // Player detection and the picker.
    void _on_startup(const fm26_live::PlayerInfo& info, const PlayerSummary& summary, const QVariant& balance);
    void _on_detect(const fm26_live::PlayerInfo& info);
    void _open_picker(const std::vector<std::pair<std::uint32_t, QString>>& players);
    void _on_summary(const PlayerSummary& summary);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TstMainWindow;
    friend class TstGenerationFlow;
    friend class TstPlayerDetection;
    friend class TstCleanStart;
    friend class TstDoctorDialog;
    friend class TstOverlayBurst;

    void _build();
    void _restore_state();
    void _fit_row(QBoxLayout* row);
    // A detected or picked player: into the box, then his summary is read.
    void _choose_player(const fm26_live::PlayerInfo& info);
    void _read_summary(qint64 player_uid, const std::optional<QString>& player_name);
    void _change_lang(const QString& code);
    void _update_gen_cost();
    void _update_confirm_toggle();
    void _toggle_confirm();
    void _toggle_custom_shirt();
    void _toggle_advanced(bool on);
    void _add_fav_star(QGridLayout* grid, int row, const QString& fav_id, QComboBox* combo);
    void _paint_star(QPushButton* star, bool on);
    void _toggle_fav(const QString& fav_id, QComboBox* combo, QPushButton* star);
    QWidget* _build_header();
    QWidget* _build_left_column();
    QWidget* _build_right_column();

    // State that outlives a rebuild.
    // Shared with the workers, so a worker let go at the window's end still
    // has its client.
    std::shared_ptr<VisarroClient> _client;
    std::optional<qint64> uid;
    std::optional<QString> name;
    std::optional<QByteArray> current_png;
    QPointer<QThread> worker;
    QPointer<QThread> prep;
    QPointer<PlayersWorker> _players_worker;
    QPointer<BalanceWorker> _bal_worker;
    QPointer<QTimer> _poll_timer;
    int _poll_left = 0;
    int _poll_interval_ms = 8000;
    bool _started = false;
    QPointer<CurrentPlayerWorker> _detect_worker;
    QPointer<StartupWorker> _startup_worker;
    QPointer<PlayerSummaryWorker> _summary_worker;
    std::optional<PlayerSummary> _last_summary;
    // Counts the players chosen by a detection or a pick, so that a start-up
    // read that ends later does not replace the user's choice.
    int _player_choice = 0;
    // The player the held face was generated for.
    std::optional<qint64> _face_uid;
    std::optional<QString> _face_name;
    // The player a running generation was asked for.
    std::optional<qint64> _run_uid;
    std::optional<QString> _run_name;
    QString _model;
    std::optional<qint64> _seed;
    std::optional<qint64> _last_bal;
    bool _show_confirm = false;
    ojson _favs = ojson::object();
    // The busy spinner: the logo is read once, at the first run.
    QString _logo_file = QStringLiteral("kovral_logo.png");
    QPointer<QTimer> _spin_timer;
    int _spin_angle = 0;
    QImage _spin_logo;
    QImage _spin_scaled;  // the logo at the canvas's current size
    // The overlay, kept for the next entry; stale after a language switch
    // that found it busy.
    std::unique_ptr<MiniWidget> _mini;
    bool _mini_stale = false;
    bool _closing = false;

    // Widgets of the current build.
    QPushButton* confirm_toggle = nullptr;
    QLabel* credits_lbl = nullptr;
    QLabel* player_lbl = nullptr;
    QLabel* uid_lbl = nullptr;
    QLabel* summary_lbl = nullptr;
    QPushButton* read_btn = nullptr;
    QPushButton* pick_btn = nullptr;
    QComboBox* model_c = nullptr;
    QComboBox* expr_c = nullptr;
    QComboBox* back_c = nullptr;
    QComboBox* art_c = nullptr;
    QComboBox* shirt_c = nullptr;
    QLabel* shirt_custom_lbl = nullptr;
    QLineEdit* shirt_custom_e = nullptr;
    QComboBox* facial_c = nullptr;
    QPushButton* adv_btn = nullptr;
    QWidget* adv_box = nullptr;
    QLineEdit* cols_e = nullptr;
    QLineEdit* hair_e = nullptr;
    QLineEdit* skin_e = nullptr;
    QLineEdit* extra_e = nullptr;
    QPushButton* gen_btn = nullptr;
    QPushButton* reroll_btn = nullptr;
    QBoxLayout* tool_row = nullptr;
    QBoxLayout* bottom_row = nullptr;
    QComboBox* lang_c = nullptr;
    QLabel* preview = nullptr;
    QPushButton* install_btn = nullptr;
    QLabel* install_hint = nullptr;
    QLabel* status = nullptr;
    QPushButton* doctor_btn = nullptr;
};
