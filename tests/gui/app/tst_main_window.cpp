// The main window's widgets: selectors built from favourites and defaults,
// the favourite stars, the texts, and a language switch that keeps the
// window's state.
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/main_app.h"
#include "common/user_paths.h"
#include "i18n/i18n.h"
#include "temp_user_dirs.h"
#include "ui/theme.h"
#include "ui/workers.h"

namespace {

// A worker that runs until it is released.
class Blocked : public QThread {
public:
    QSemaphore release;
    void run() override { release.acquire(); }
};

}  // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

    static QString key(QComboBox* c) { return c->currentData().toString(); }

    void write_favourites(const QByteArray& json) {
        TempUserDirs::write(user_paths::config_file(),
                            "{\"user_id\": \"u_STOREDstored0001\", \"field_favorites\": " + json + "}");
    }

private slots:
    void init() { _dirs = std::make_unique<TempUserDirs>(); }
    void cleanup() {
        i18n::set_lang("en");
        QApplication::setLayoutDirection(Qt::LeftToRight);
        _dirs.reset();
    }

    void selectors_follow_favourites_then_defaults() {
        write_favourites(
            QString::fromUtf8("{\"shirt\": \"custom…\", \"expression\": \"long gone\", \"model\": \"premium\"}")
                .toUtf8());
        MainWindow w;
        w.show();
        QCOMPARE(key(w.shirt_c), QString::fromUtf8("custom…"));
        QVERIFY(w.shirt_custom_e->isVisible());
        QCOMPARE(key(w.expr_c), QString("(default)"));
        QCOMPARE(key(w.back_c), QString("grey"));
        QCOMPARE(key(w.art_c), QString("studio"));
        QCOMPARE(key(w.facial_c), QString("(default)"));
        QCOMPARE(w.expr_c->count(), 14);
        QCOMPARE(w.expr_c->itemText(6), QString("Intense"));
        QCOMPARE(w.model_c->itemText(1), QString::fromUtf8("Standard · 10 credits"));
        QCOMPARE(w.gen_btn->text(), QString::fromUtf8("Generate · 20 credits"));
        // The stale favourite still shows as set.
        const auto stars = w.findChildren<QPushButton*>("favstar");
        QCOMPARE(stars.size(), 6);
        QCOMPARE(stars[1]->text(), QString::fromUtf8("★"));
        QCOMPARE(stars[2]->text(), QString::fromUtf8("☆"));
        w.shirt_c->setCurrentIndex(0);
        QVERIFY(!w.shirt_custom_e->isVisible());
        w.model_c->setCurrentIndex(1);
        QCOMPARE(w.gen_btn->text(), QString::fromUtf8("Generate · 10 credits"));
    }

    void stars_save_and_clear() {
        MainWindow w;
        auto* star = w.findChildren<QPushButton*>("favstar")[2];  // backdrop
        w.back_c->setCurrentIndex(w.back_c->findData("stadium (night)"));
        star->click();
        QCOMPARE(star->text(), QString::fromUtf8("★"));
        QCOMPARE(w.status->text(), QString::fromUtf8("★ Saved as your default for next launch"));
        QCOMPARE(w.client().favorites().dump(), std::string("{\"backdrop\":\"stadium (night)\"}"));
        // A click on a set star clears it, whatever the selector shows now.
        w.back_c->setCurrentIndex(0);
        star->click();
        QCOMPARE(star->text(), QString::fromUtf8("☆"));
        QCOMPARE(w.status->text(), QString::fromUtf8("☆ Default cleared"));
        QCOMPARE(w.client().favorites().dump(), std::string("{}"));
    }

    void texts() {
        MainWindow w;
        QCOMPARE(w._bal_text(), QString::fromUtf8("Checking credits…"));
        w._last_bal = 2000;
        QCOMPARE(w._bal_text(), QString("2,000 credits"));
        w._last_bal = 1234567;
        QCOMPARE(w._bal_text(), QString("1,234,567 credits"));
        const QString html = w._empty_preview_html();
        QVERIFY(html.contains(QString::fromUtf8("<span style=\"color:#e5484d\">①</span> Read a player")));
        QVERIFY(html.contains("line-height:150%"));
        QCOMPARE(html.count("<br>"), 5);
    }

    void balance_reads_and_the_purchase_poll() {
        MainWindow w;
        w._on_poll_balance(QVariant(qint64(2000)));
        QCOMPARE(w.credits_lbl->text(), QString("2,000 credits"));
        w._on_poll_balance(QVariant());
        QCOMPARE(w.credits_lbl->text(), QString("2,000 credits"));
        w.on_wallet_changed();
        QCOMPARE(w.credits_lbl->text(), QString::fromUtf8("Checking credits…"));

        w._poll_interval_ms = 20;
        w._start_balance_poll(120);
        QVERIFY(w._poll_timer != nullptr);
        QTest::qWait(50);
        const int left = w._poll_left;
        w._start_balance_poll(120);  // a second purchase leaves the poll as it is
        QCOMPARE(w._poll_left, left);
        // 15 ticks, then the poll is gone.
        QTRY_VERIFY_WITH_TIMEOUT(w._poll_timer == nullptr, 5000);
        QVERIFY(w._poll_left <= 0 && w._poll_left > -8);
        QTRY_VERIFY(!w._running(w._bal_worker));
    }

    void prompt_review_toggle() {
        MainWindow w;
        QVERIFY(!w._show_confirm);
        w.confirm_toggle->click();
        QVERIFY(w._show_confirm);
        QVERIFY(w.client().get_flag("show_prompt_confirm"));
        QCOMPARE(w.status->text(),
                 QString::fromUtf8("Prompt review on — you'll confirm each prompt before it's sent."));
        w.confirm_toggle->click();
        QVERIFY(!w.client().get_flag("show_prompt_confirm", true));
    }

    void language_switch_keeps_state_and_resets_choices() {
        write_favourites("{\"art_style\": \"kesmar\"}");
        MainWindow w;
        w.show();
        w.back_c->setCurrentIndex(3);
        w.extra_e->setText("scar over left eye");
        w.adv_btn->setChecked(true);
        QCOMPARE(w.adv_btn->text(), QString::fromUtf8("▾  Advanced overrides"));
        w.current_png = TempUserDirs::read(QStringLiteral(KOVRAL_SOURCE_DIR "/assets/kovral_logo.png"));
        w._last_bal = 42;
        w.uid = 2002066606;
        w.name = "Kevin De Bruyne";
        Blocked busy;
        busy.start();
        w.worker = &busy;

        w._change_lang("ar");
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(key(w.art_c), QString("kesmar"));
        QCOMPARE(key(w.back_c), QString("grey"));
        QVERIFY(w.extra_e->text().isEmpty());
        QVERIFY(!w.adv_box->isVisible());
        QVERIFY(w.install_btn->isEnabled());
        QVERIFY(!w.install_hint->isVisible());
        QVERIFY(!w.preview->pixmap().isNull());
        QVERIFY(!w.gen_btn->isEnabled() && !w.reroll_btn->isEnabled());
        QCOMPARE(w.status->text(), i18n::tr("generating_spends"));
        QCOMPARE(w.player_lbl->text(), QString("Kevin De Bruyne"));
        QVERIFY(w.uid_lbl->text().contains("2002066606"));
        QVERIFY(w.credits_lbl->text().startsWith("42 "));
        QCOMPARE(w.lang_c->currentData().toString(), QString("ar"));

        busy.release.release();
        busy.wait();
        w._change_lang("en");
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(w.gen_btn->isEnabled());
        QCOMPARE(w.uid_lbl->text(), QString::fromUtf8("UID 2002066606 · regen · from memory"));
    }

    void no_button_cut_off_data() {
        QTest::addColumn<QString>("lang");
        for (const auto& [code, native] : i18n::available()) {
            QTest::newRow(qPrintable(code)) << code;
        }
    }
    void no_button_cut_off() {
        QFETCH(QString, lang);
        MainWindow w;
        w._started = true;  // thirty windows need no reads of the game
        w._change_lang(lang);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const QPushButton* b : w.centralWidget()->findChildren<QPushButton*>()) {
            if (b->isVisible() && b->minimumWidth() != b->maximumWidth()) {
                QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
            }
        }
    }

    void interface_font() {
        MainWindow w;
        const QString expected =
            QFontDatabase::hasFamily("Segoe UI") ? QStringLiteral("Segoe UI") : QStringLiteral("DejaVu Sans");
        QCOMPARE(QFontInfo(w.player_lbl->font()).family(), expected);
        QCOMPARE(QFontInfo(theme::ui_font()).family(), expected);
    }

    void spinner_canvas_data() {
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<int>("side");
        QTest::newRow("the smallest preview") << QSize(300, 340) << 270;
        QTest::newRow("clamped up") << QSize(205, 600) << 180;
        QTest::newRow("clamped down") << QSize(1200, 900) << 320;
        QTest::newRow("just under the cap") << QSize(349, 400) << 319;
    }
    void spinner_canvas() {
        QFETCH(QSize, preview);
        QFETCH(int, side);
        QCOMPARE(main_app::_spin_side(preview), side);
    }

    void spinner_turns_and_stops() {
        MainWindow w;
        w.show();
        w._start_spinner();
        QVERIFY(w._spin_timer != nullptr && w._spin_timer->isActive());
        QCOMPARE(w._spin_timer->interval(), 33);
        const int side = main_app::_spin_side(w.preview->size());
        QCOMPARE(w.preview->pixmap().size(), QSize(side, side));
        QCOMPARE(w._spin_angle, 0);
        w._spin_tick();
        QCOMPARE(w._spin_angle, 354);  // 6 degrees anticlockwise
        const qint64 logo = w._spin_logo.cacheKey();
        w._stop_spinner();
        QVERIFY(!w._spin_timer->isActive());
        QVERIFY(!w.preview->pixmap().isNull());  // the last frame stays
        w._start_spinner();
        QCOMPARE(w._spin_angle, 0);
        QCOMPARE(w._spin_logo.cacheKey(), logo);  // read once
        w._stop_spinner();
    }

    void without_the_logo_no_spinner() {
        MainWindow w;
        w._logo_file = "no_such_logo.png";
        w._build();
        w.show();
        QVERIFY(w.windowIcon().isNull());
        for (const QLabel* l : w.centralWidget()->findChildren<QLabel*>()) {
            QVERIFY(l->pixmap().isNull());
        }
        const QString before = w.preview->text();
        w._start_spinner();
        QVERIFY(w._spin_timer == nullptr);
        QCOMPARE(w.preview->text(), before);
        QVERIFY(w.preview->pixmap().isNull());
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
