#include "app/main_app.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <cstdlib>

#include "app/theme.h"
#include "common/app_paths.h"
#include "common/logging.h"
#include "i18n/i18n.h"

namespace main_app {

int MODEL_CREDITS(const QString& tier) {
    if (tier == QLatin1String("standard")) {
        return 10;
    }
    if (tier == QLatin1String("premium")) {
        return 20;
    }
    return 6;
}

QString window_title() {
    return QStringLiteral("KOVRAL 26   v%1 (build %2)").arg(QLatin1String(APP_VERSION), QLatin1String(BUILD));
}

std::optional<QString> _asset(const QString& name) {
    return app_paths::find_data_file(name);
}

}  // namespace main_app

MainWindow::MainWindow() {
    i18n::load_saved_lang();
    _client = std::make_unique<VisarroClient>();
    _show_confirm = _client->get_flag(QStringLiteral("show_prompt_confirm"), false);

    setWindowTitle(main_app::window_title());
    setStyleSheet(theme::DARK);
    auto* body = new QLabel(this);
    body->setAlignment(Qt::AlignCenter);
    if (auto logo = main_app::_asset(QStringLiteral("kovral_logo.png"))) {
        const QPixmap pixmap(*logo);
        setWindowIcon(QIcon(pixmap));
        body->setPixmap(pixmap.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    setCentralWidget(body);
    resize(1100, 760);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // The process ends here, without destroying what is left: threads still
    // running end with it and their results are never handled.
    logging::flush();
    std::_Exit(0);
}
