#pragma once
// The setup wizard: five pages from finding the game's data folder (or
// pointing to it, checked and corrected on the spot) through the game's three
// picture preferences to a first face. Every outcome leads to a page with a
// way forward; finishing or skipping marks the install as onboarded.
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class VisarroClient;

// Looks the data folder up off the interface thread and reports the folder,
// where it came from, whether it exists and whether it has a graphics folder.
class _DetectThread : public QThread {
    Q_OBJECT
signals:
    void detected(QString folder, QString source, bool exists, bool has_graphics);

protected:
    void run() override;
};

class SetupWizard : public QDialog {
    Q_OBJECT
public:
    SetupWizard(VisarroClient& client, const QString& style = QString(), QWidget* parent = nullptr);
    ~SetupWizard() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TstSetupWizard;

    QWidget* _page(QVBoxLayout** layout);
    QLabel* _title(const QString& text, QWidget* parent);
    QLabel* _body(const QString& text, QWidget* parent);
    QPushButton* _main_button(const QString& text, QWidget* parent);
    QPushButton* _link_button(const QString& text, QWidget* parent);
    void _build_welcome();
    void _build_finding();
    void _build_pick();
    void _build_first_face();
    void _build_done();

    void _start_detection();
    void _on_detected(const QString& folder, const QString& source, bool exists, bool has_graphics);
    void _show_launch_view();
    void _wrong_folder();
    void _clear_finding_buttons();
    void _browse();
    // The folder the folder dialog opens in: the remembered folder, else the
    // Wine prefix's Documents when the game runs under Wine.
    QString _browse_start() const;
    void _apply_pick(const QString& picked);
    void _refresh_toggles();
    void _enable_all();
    void _mark_done(bool accepted);
    void _wait_for_detection();

    VisarroClient& client;
    std::optional<QString> data_dir;
    QPointer<_DetectThread> _detect;
    QStackedWidget* _stack = nullptr;

    QLabel* _find_title = nullptr;
    QLabel* _find_body = nullptr;
    QLabel* _find_folder = nullptr;
    QWidget* _find_buttons = nullptr;
    QLabel* _pick_hint = nullptr;
    QLabel* _pick_status = nullptr;
    QPushButton* _pick_continue = nullptr;
    QMap<QString, QLabel*> _rows;
    QLabel* _summary = nullptr;
    QLabel* _memory_note = nullptr;
};
