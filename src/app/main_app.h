#pragma once
// The application's identity and its main window: the one VisarroClient of
// the process lives here and is handed to every worker, dialog and window.
#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "client/api_client.h"

namespace main_app {

inline constexpr const char* APP_VERSION = "1.0.27";
inline constexpr const char* BUILD = "2026.07.13";
inline constexpr std::array<const char*, 3> MODEL_ORDER = {"mini", "standard", "premium"};

// Credits one face costs in a model tier; a tier outside the table counts 6.
int MODEL_CREDITS(const QString& tier);

QString window_title();

// The absolute path of an asset file, or nothing when it is not installed.
std::optional<QString> _asset(const QString& name);

}  // namespace main_app

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();

    VisarroClient& client() { return *_client; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<VisarroClient> _client;
    std::optional<qint64> uid;
    std::optional<QString> name;
    std::optional<QByteArray> current_png;
    QString _model;
    std::optional<qint64> _seed;
    std::optional<int> _last_bal;
    bool _show_confirm = false;
};
