// The main window's way from Generate to an installed face, against a real
// kovral-devserver: one request however many clicks, the review that sends
// nothing when cancelled, the face held and installed for its own player.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/main_app.h"
#include "app/prompt_dialog.h"
#include "common/user_paths.h"
#include "devserver_process.h"
#include "face_sandbox.h"
#include "i18n/i18n.h"
#include "install/fm_paths.h"
#include "temp_user_dirs.h"

namespace {

// Closes the next modal dialog when it comes up: accepts it, or rejects it.
// It may come up only after the preparation, which can take a while.
void answer_next_dialog(bool accept, QString* title = nullptr) {
    auto* poll = new QTimer();
    auto* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, accept, title] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d == nullptr && ++*waited < 600) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (d != nullptr) {
            if (title != nullptr) {
                *title = d->windowTitle();
            }
            accept ? d->accept() : d->reject();
        }
    });
    poll->start(50);
}

}  // namespace

class TstGenerationFlow : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    std::unique_ptr<DevServerProcess> _server;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _server = std::make_unique<DevServerProcess>(QStringList{"--mode", "sync"});
        QVERIFY2(_server->ok(), qPrintable(_server->error()));
        face_sandbox::prepare(*_server, "u_FLOWflowFLOW0001", _dirs->root());
    }
    void cleanup() {
        _server.reset();
        _dirs.reset();
    }

    void without_a_player_nothing_starts() {
        MainWindow w;
        QString title;
        answer_next_dialog(true, &title);
        w.generate(false);
        QCOMPARE(title, i18n::tr("no_player_title"));
        QVERIFY(w.prep == nullptr);
        QCOMPARE(_server->requests("/generate").size(), size_t(0));
    }

    void one_request_however_many_clicks_then_install() {
        MainWindow w;
        w.uid = 2002066606;
        w.name = QString("Test Person");
        w.cols_e->setText(" gold, , black ");
        const ojson o = w._overrides();
        QCOMPARE(o["club_colours"].dump(), std::string("[\"gold\",\"black\"]"));
        QCOMPARE(o["shirt"].get<std::string>(), std::string("club"));
        QVERIFY(!o.contains("expression"));
        w.generate(false);
        w.generate(false);
        w.generate(true);
        QTRY_VERIFY_WITH_TIMEOUT(w.current_png.has_value(), 20000);
        QCOMPARE(_server->requests("/generate").size(), size_t(1));
        QVERIFY(w.install_btn->isEnabled());
        QCOMPARE(w.status->text(), i18n::tr("generated_saved"));
        // A face belongs to the player it was made for, whoever is shown now.
        w.uid = 1000004;
        w.install_and_reload();
        QVERIFY2(w.status->text().contains("2002066606"), qPrintable(w.status->text()));
    }

    void cancelled_review_sends_nothing() {
        MainWindow w;
        w.uid = 2002066606;
        w.name = QString("Test Person");
        w._show_confirm = true;
        QString title;
        answer_next_dialog(false, &title);
        w.generate(false);
        QTRY_COMPARE_WITH_TIMEOUT(w.status->text(), i18n::tr("cancelled_nothing_sent"), 20000);
        QCOMPARE(title, i18n::tr("review_prompt_title"));
        QCOMPARE(_server->requests("/generate").size(), size_t(0));
        QVERIFY(w.gen_btn->isEnabled());
    }

    void review_editors_and_edits() {
        const prompt_builder::PromptFields fields = {
            {"subject", QString(42, 'a')}, {"kit", QString(43, 'b')}, {"extras", "x"}, {"backdrop", "two\nlines"}};
        PromptDialog d(fields, nullptr, 6);
        QCOMPARE(d.size(), QSize(680, 450));
        const auto lines = d.findChildren<QLineEdit*>();
        QCOMPARE(lines.size(), 2);  // the 42-character value and the short one
        lines[1]->setText("  ");
        const auto out = d.edited();
        QCOMPARE(out.size(), size_t(3));
        QCOMPARE(out[1].first, QString("kit"));
    }
};

QTEST_MAIN(TstGenerationFlow)
#include "tst_generation_flow.moc"
