#pragma once
// "Why isn't this face showing?": the face doctor's findings for one person,
// each with a tick, a cross or a question mark, what was found and what to
// do, and a button for the fixes the program can do itself (install the
// saved face, enable the game's preferences). The check runs on a thread of
// its own and runs again after every fix.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "install/face_doctor.h"

class QLabel;
class QPushButton;
class QThread;
class QVBoxLayout;
class VisarroClient;

class DoctorDialog : public QDialog {
    Q_OBJECT
public:
    // `style`: the window's own style sheet, for a parent whose style does
    // not cover dialogs (the overlay's).
    DoctorDialog(std::shared_ptr<const VisarroClient> client, qint64 uid, const std::optional<QString>& name,
                 QWidget* parent, const QString& style = {});
    ~DoctorDialog() override;

    // Starts a check unless one runs.
    void recheck();
    // True while a check runs.
    bool checking() const;
    const std::optional<face_doctor::Report>& report() const { return _report; }

signals:
    // After each check, on the UI thread.
    void checked();
    // After the saved face was installed from here.
    void installed(qint64 uid);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TstDoctorDialog;
    void _show(const face_doctor::Report& report);
    void _install_saved();
    void _enable_prefs();
    void _wait();

    std::shared_ptr<const VisarroClient> _client;
    qint64 _uid;
    QPointer<QThread> _thread;
    std::optional<face_doctor::Report> _report;
    QString _note;  // shown with the next findings: the outcome of a fix
    QLabel* _status = nullptr;
    QVBoxLayout* _rows = nullptr;
    QPushButton* _recheck = nullptr;
};
