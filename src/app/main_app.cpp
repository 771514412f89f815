#include "app/main_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "app/prompt_dialog.h"
#include "app/swap_dialog.h"
#include "app/wallet_dialog.h"
#include "client/face_pipeline.h"
#include "common/app_paths.h"
#include "common/logging.h"
#include "game/person_db_array_fm26.h"
#include "i18n/i18n.h"
#include "onboarding/onboarding.h"
#include "overlay/widget_mini.h"
#include "prompt/vocab.h"
#include "ui/doctor_dialog.h"
#include "ui/picker_dialog.h"
#include "ui/style_choices.h"
#include "ui/theme.h"
#include "ui/workers.h"

namespace main_app {

int MODEL_CREDITS(const QString& tier) {
    return face_pipeline::price(tier, face_pipeline::MAIN_WINDOW_FALLBACK);
}

QString window_title() {
    return QStringLiteral("KOVRAL 26   v%1 (build %2)").arg(QLatin1String(APP_VERSION), QLatin1String(BUILD));
}

std::optional<QString> _asset(const QString& name) {
    return app_paths::find_data_file(name);
}

int _spin_side(const QSize& size) {
    return std::clamp(std::min(size.width(), size.height()) - 30, 180, 320);
}

QString _group_digits(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, QLatin1Char(','));
    }
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

}  // namespace main_app

namespace {

constexpr int LEFT_COLUMN_WIDTH = 430;

// One customisation selector: its field, label, option keys, default and
// favourite id.
struct Selector {
    QComboBox* MainWindow::*field;
    const char* label_key;
    QList<QPair<QString, QString>> items;  // option key, shown label
    const char* default_key;
    const char* fav_id;
};

QList<QPair<QString, QString>> options(std::span<const vocab::Option> table, bool with_default) {
    QList<QPair<QString, QString>> items;
    if (with_default) {
        items.append({QStringLiteral("(default)"), i18n::optlabel(QStringLiteral("(default)"))});
    }
    for (const vocab::Option& o : table) {
        const QString key = QString::fromUtf8(o.key);
        if (key != QLatin1String("(default)")) {
            items.append({key, i18n::optlabel(key)});
        }
    }
    return items;
}

QList<QPair<QString, QString>> model_items() {
    QList<QPair<QString, QString>> items;
    for (const char* tier : main_app::MODEL_ORDER) {
        const QString key = QString::fromLatin1(tier);
        items.append({key, QStringLiteral("%1 · %2 %3")
                               .arg(i18n::optlabel(key))
                               .arg(main_app::MODEL_CREDITS(key))
                               .arg(i18n::tr(QStringLiteral("credits_suffix")))});
    }
    return items;
}

QPushButton* button(const QString& object_name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(object_name);
    return b;
}

QString current_key(const QComboBox* combo) {
    return combo->currentData().toString();
}

}  // namespace

MainWindow::MainWindow() {
    i18n::load_saved_lang();
    _client = std::make_shared<VisarroClient>();
    _show_confirm = _client->get_flag(QStringLiteral("show_prompt_confirm"), false);
    _build();
    resize(1180, 800);
}

MainWindow::~MainWindow() {
    // A running worker is never destroyed with the window: it is let go and
    // deletes itself when its thread ends, its results reaching nobody.
    for (QThread* w : {prep.data(), worker.data(), static_cast<QThread*>(_players_worker.data()),
                       static_cast<QThread*>(_bal_worker.data()), static_cast<QThread*>(_detect_worker.data()),
                       static_cast<QThread*>(_startup_worker.data()), static_cast<QThread*>(_summary_worker.data())}) {
        if (_running(w)) {
            w->disconnect(this);
            w->setParent(nullptr);
            connect(w, &QThread::finished, w, &QObject::deleteLater);
        }
    }
}

QString MainWindow::_bal_text() const {
    if (!_last_bal) {
        return i18n::tr(QStringLiteral("credits_loading"));
    }
    return main_app::_group_digits(*_last_bal) + QLatin1Char(' ') + i18n::tr(QStringLiteral("credits_suffix"));
}

QString MainWindow::_empty_preview_html() const {
    QStringList lines;
    for (const QString& line : i18n::tr(QStringLiteral("no_face_yet")).split(QLatin1Char('\n'))) {
        QString html = line.toHtmlEscaped();
        for (const QString& numeral :
             {QStringLiteral("①"), QStringLiteral("②"), QStringLiteral("③"), QStringLiteral("④")}) {
            html.replace(numeral, QStringLiteral("<span style=\"color:#e5484d\">%1</span>").arg(numeral));
        }
        lines << html;
    }
    return QStringLiteral("<div style=\"line-height:150%\">%1</div>").arg(lines.join(QStringLiteral("<br>")));
}

bool MainWindow::_running(const QThread* w) const {
    return w != nullptr && w->isRunning();
}
bool MainWindow::_gen_busy() const {
    return _running(prep) || _running(worker);
}
bool MainWindow::_read_busy() const {
    return _running(_players_worker);
}

void MainWindow::_build() {
    setWindowTitle(main_app::window_title());
    if (auto logo = main_app::_asset(_logo_file)) {
        setWindowIcon(QIcon(*logo));
    } else {
        setWindowIcon(QIcon());
    }
    QApplication::setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    setStyleSheet(theme::DARK);
    setMinimumSize(940, 620);

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(14, 14, 14, 14);
    root->addWidget(_build_header());

    auto* body = new QHBoxLayout();
    auto* left = _build_left_column();
    left->setFixedWidth(LEFT_COLUMN_WIDTH);
    body->addWidget(left);
    body->addWidget(_build_right_column(), 1);
    root->addLayout(body, 1);

    auto* footer = new QLabel(QStringLiteral("KOVRAL 26 · made for Football Manager players"), central);
    footer->setAlignment(Qt::AlignCenter);
    footer->setTextFormat(Qt::PlainText);
    footer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    footer->setStyleSheet(QStringLiteral("color: #5f6772; font-size: 10px;"));
    root->addWidget(footer);

    // The old tree is hidden and deleted later by the event loop: this may run
    // inside a signal of a widget that lives in it.
    setCentralWidget(central);
    _fit_row(tool_row);
    _fit_row(bottom_row);
    _restore_state();
}

QWidget* MainWindow::_build_header() {
    auto* header = new QWidget();
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    if (auto logo = main_app::_asset(_logo_file)) {
        auto* l = new QLabel(header);
        l->setPixmap(QPixmap(*logo).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        row->addWidget(l);
    }
    auto* brand = new QVBoxLayout();
    brand->setSpacing(2);
    auto* name_lbl = new QLabel(QStringLiteral("KOVRAL 26"), header);
    name_lbl->setFont(theme::ui_font(17, true));
    name_lbl->setStyleSheet(QStringLiteral("letter-spacing: 2px;"));
    auto* bar = new QLabel(header);
    bar->setFixedSize(60, 2);
    bar->setStyleSheet(QStringLiteral("background: #e5484d; border: none; border-radius: 1px;"));
    auto* subtitle = new QLabel(QStringLiteral("AI faces for Football Manager"), header);
    subtitle->setStyleSheet(QStringLiteral("color: #7a828c; font-size: 10px;"));
    brand->addWidget(name_lbl);
    brand->addWidget(bar);
    brand->addWidget(subtitle);
    row->addLayout(brand);

    auto* version = new QLabel(QStringLiteral("v") + QLatin1String(main_app::APP_VERSION), header);
    version->setToolTip(QStringLiteral("build ") + QLatin1String(main_app::BUILD));
    version->setStyleSheet(QStringLiteral("color: #5f6772; font-size: 11px;"));
    row->addWidget(version, 0, Qt::AlignBottom);

    confirm_toggle = button(QStringLiteral("promptEye"), QString(), header);
    confirm_toggle->setFixedSize(18, 18);
    confirm_toggle->setIconSize(QSize(14, 14));
    confirm_toggle->setCursor(Qt::PointingHandCursor);
    connect(confirm_toggle, &QPushButton::clicked, this, &MainWindow::_toggle_confirm);
    row->addWidget(confirm_toggle, 0, Qt::AlignBottom);
    _update_confirm_toggle();
    row->addStretch();

    credits_lbl = new QLabel(_bal_text(), header);
    credits_lbl->setObjectName(QStringLiteral("credits"));
    credits_lbl->setToolTip(i18n::tr(QStringLiteral("credits_tip")));
    credits_lbl->setCursor(Qt::PointingHandCursor);
    row->addWidget(credits_lbl);

    auto* ingame = button(QStringLiteral("ingame"), QLatin1Char(' ') + i18n::tr(QStringLiteral("ingame_mode")), header);
    ingame->setIcon(theme::mkicon(QStringLiteral("window"), QStringLiteral("#e5a0a2")));
    ingame->setIconSize(QSize(18, 18));
    ingame->setToolTip(i18n::tr(QStringLiteral("ingame_mode_tip")));
    auto* glow = new QGraphicsDropShadowEffect(ingame);
    glow->setColor(QColor(QStringLiteral("#e5484d")));
    glow->setBlurRadius(20);
    glow->setOffset(0, 0);
    ingame->setGraphicsEffect(glow);
    connect(ingame, &QPushButton::clicked, this, &MainWindow::_enter_mini);
    row->addWidget(ingame);

    auto* buy = button(QStringLiteral("buy"), QLatin1Char(' ') + i18n::tr(QStringLiteral("buy_credits")), header);
    buy->setIcon(theme::mkicon(QStringLiteral("coin"), QStringLiteral("#e0b25a")));
    buy->setIconSize(QSize(16, 16));
    connect(buy, &QPushButton::clicked, this, &MainWindow::buy_credits);
    row->addWidget(buy);

    auto* wallet = button(QStringLiteral("small"), QString(), header);
    wallet->setIcon(theme::mkicon(QStringLiteral("wallet")));
    wallet->setIconSize(QSize(18, 18));
    wallet->setToolTip(i18n::tr(QStringLiteral("wallet_tip")));
    connect(wallet, &QPushButton::clicked, this, &MainWindow::open_wallet);
    row->addWidget(wallet);

    auto* setup = button(QStringLiteral("small"), i18n::tr(QStringLiteral("ob_setup_btn")), header);
    setup->setToolTip(i18n::tr(QStringLiteral("ob_setup_tip")));
    connect(setup, &QPushButton::clicked, this, &MainWindow::open_setup);
    row->addWidget(setup);
    return header;
}

QWidget* MainWindow::_build_left_column() {
    auto* column = new QWidget();
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);

    // ① the player
    auto* player_box = new QGroupBox(QStringLiteral("① ") + i18n::tr(QStringLiteral("player_box")), column);
    auto* pv = new QVBoxLayout(player_box);
    pv->setSpacing(7);
    player_lbl = new QLabel(i18n::tr(QStringLiteral("no_player")), player_box);
    player_lbl->setFont(theme::ui_font(12, true));
    uid_lbl = new QLabel(i18n::tr(QStringLiteral("no_player_hint")), player_box);
    uid_lbl->setWordWrap(true);
    uid_lbl->setStyleSheet(QStringLiteral("color: #8a929c;"));
    summary_lbl = new QLabel(player_box);
    summary_lbl->setWordWrap(true);
    summary_lbl->setStyleSheet(QStringLiteral("color: #7cc4ff;"));
    for (QLabel* l : {player_lbl, uid_lbl, summary_lbl}) {
        l->setTextFormat(Qt::PlainText);
        // Names in Latin letters would otherwise start at the left of a
        // right-to-left window.
        if (i18n::is_rtl()) {
            l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        }
        pv->addWidget(l);
    }
    auto* actions = new QHBoxLayout();
    read_btn = button(QStringLiteral("ghost"), QLatin1Char(' ') + i18n::tr(QStringLiteral("read_player")), player_box);
    read_btn->setIcon(theme::mkicon(QStringLiteral("refresh")));
    read_btn->setIconSize(QSize(16, 16));
    read_btn->setToolTip(i18n::tr(QStringLiteral("read_player_tip")));
    connect(read_btn, &QPushButton::clicked, this, &MainWindow::refresh_player);
    pick_btn = button(QStringLiteral("ghost"), QLatin1Char(' ') + i18n::tr(QStringLiteral("pick_player")), player_box);
    pick_btn->setToolTip(i18n::tr(QStringLiteral("pick_player_tip")));
    connect(pick_btn, &QPushButton::clicked, this, &MainWindow::pick_player);
    actions->addWidget(read_btn);
    actions->addWidget(pick_btn);
    actions->addStretch();
    pv->addLayout(actions);
    col->addWidget(player_box);

    // ② the look
    auto* custom_box = new QGroupBox(QStringLiteral("② ") + i18n::tr(QStringLiteral("customize")), column);
    auto* grid = new QGridLayout(custom_box);
    grid->setColumnStretch(1, 1);
    _favs = _client->favorites();
    const QList<Selector> selectors = {
        {&MainWindow::model_c, "f_model", model_items(), "mini", "model"},
        {&MainWindow::expr_c, "f_expression", options(vocab::EXPRESSIONS, true), "(default)", "expression"},
        {&MainWindow::back_c, "f_backdrop", options(vocab::BACKDROPS, false), "grey", "backdrop"},
        {&MainWindow::art_c, "f_art", options(vocab::ART_STYLES, false), "studio", "art_style"},
        {&MainWindow::shirt_c, "f_shirt", options(vocab::SHIRT_OPTIONS, false), "club colours", "shirt"},
        {&MainWindow::facial_c, "f_facial", options(vocab::FACIAL_HAIR, true), "(default)", "facial_hair"},
    };
    int grid_row = 0;
    for (const Selector& s : selectors) {
        if (s.field == &MainWindow::facial_c) {
            // The custom shirt row sits between the shirt and facial hair rows.
            shirt_custom_lbl = new QLabel(i18n::tr(QStringLiteral("f_custom_shirt")), custom_box);
            shirt_custom_e = new QLineEdit(custom_box);
            shirt_custom_e->setPlaceholderText(i18n::tr(QStringLiteral("f_custom_shirt_ph")));
            grid->addWidget(shirt_custom_lbl, grid_row, 0);
            grid->addWidget(shirt_custom_e, grid_row, 1);
            ++grid_row;
        }
        auto* combo = new QComboBox(custom_box);
        for (const auto& [key, label] : s.items) {
            combo->addItem(label, key);
        }
        const auto fav = _favs.find(s.fav_id);
        int index = -1;
        if (fav != _favs.end() && fav->is_string()) {
            index = combo->findData(QString::fromStdString(fav->get<std::string>()));
        }
        if (index < 0) {
            index = combo->findData(QString::fromUtf8(s.default_key));
        }
        combo->setCurrentIndex(index < 0 ? 0 : index);
        this->*(s.field) = combo;
        grid->addWidget(new QLabel(i18n::tr(QString::fromLatin1(s.label_key)), custom_box), grid_row, 0);
        grid->addWidget(combo, grid_row, 1);
        _add_fav_star(grid, grid_row, QString::fromLatin1(s.fav_id), combo);
        ++grid_row;
    }
    _toggle_custom_shirt();
    connect(shirt_c, &QComboBox::currentIndexChanged, this, &MainWindow::_toggle_custom_shirt);
    col->addWidget(custom_box);

    adv_btn = button(QStringLiteral("advToggle"),
                     QStringLiteral("▸  ") + i18n::tr(QStringLiteral("advanced_overrides")), column);
    adv_btn->setCheckable(true);
    connect(adv_btn, &QPushButton::toggled, this, &MainWindow::_toggle_advanced);
    col->addWidget(adv_btn);

    adv_box = new QWidget(column);
    auto* adv = new QGridLayout(adv_box);
    adv->setContentsMargins(2, 0, 2, 2);
    const std::array<std::tuple<QLineEdit**, const char*, const char*>, 4> advanced = {{
        {&cols_e, "f_club_colours", "f_club_colours_ph"},
        {&hair_e, "f_hair", "f_hair_ph"},
        {&skin_e, "f_skin", "f_skin_ph"},
        {&extra_e, "f_extras", "f_extras_ph"},
    }};
    for (int r = 0; r < static_cast<int>(advanced.size()); ++r) {
        const auto& [edit, label_key, placeholder_key] = advanced[static_cast<size_t>(r)];
        *edit = new QLineEdit(adv_box);
        (*edit)->setPlaceholderText(i18n::tr(QString::fromLatin1(placeholder_key)));
        adv->addWidget(new QLabel(i18n::tr(QString::fromLatin1(label_key)), adv_box), r, 0);
        adv->addWidget(*edit, r, 1);
    }
    adv_box->hide();
    col->addWidget(adv_box);

    // ③ generate
    auto* step = new QLabel(QStringLiteral("③ ") + i18n::tr(QStringLiteral("generate_step")), column);
    step->setObjectName(QStringLiteral("stepLbl"));
    step->setStyleSheet(
        QStringLiteral("color: #9aa3ad; font-size: 11px; letter-spacing: 1px; font-weight: bold; "
                       "margin-top: 4px;"));
    col->addWidget(step);
    gen_btn = button(QStringLiteral("hero"), QString(), column);
    gen_btn->setIcon(theme::mkicon(QStringLiteral("wand"), QStringLiteral("#ffffff")));
    gen_btn->setIconSize(QSize(18, 18));
    connect(gen_btn, &QPushButton::clicked, this, [this] { generate(false); });
    col->addWidget(gen_btn);
    reroll_btn = button(QStringLiteral("ghost"), QLatin1Char(' ') + i18n::tr(QStringLiteral("reroll")), column);
    reroll_btn->setIcon(theme::mkicon(QStringLiteral("dice")));
    reroll_btn->setIconSize(QSize(16, 16));
    connect(reroll_btn, &QPushButton::clicked, this, [this] { generate(true); });
    col->addWidget(reroll_btn);
    _update_gen_cost();
    connect(model_c, &QComboBox::currentIndexChanged, this, &MainWindow::_update_gen_cost);

    auto* tools = new QHBoxLayout();
    auto* swap = button(QStringLiteral("small"), QLatin1Char(' ') + i18n::tr(QStringLiteral("swap")), column);
    swap->setIcon(theme::mkicon(QStringLiteral("swap")));
    swap->setIconSize(QSize(14, 14));
    swap->setToolTip(i18n::tr(QStringLiteral("swap_tip")));
    connect(swap, &QPushButton::clicked, this, &MainWindow::open_swap);
    auto* folder = button(QStringLiteral("small"), QLatin1Char(' ') + i18n::tr(QStringLiteral("open_folder")), column);
    folder->setIcon(theme::mkicon(QStringLiteral("folder")));
    folder->setIconSize(QSize(14, 14));
    connect(folder, &QPushButton::clicked, this, &MainWindow::_open_outputs);
    tools->addWidget(swap);
    tools->addWidget(folder);
    tools->addStretch();
    tool_row = tools;
    col->addLayout(tools);
    col->addStretch();

    auto* bottom = new QHBoxLayout();
    bottom_row = bottom;
    auto* purge = button(QStringLiteral("purge"), i18n::tr(QStringLiteral("clean_start_btn")), column);
    connect(purge, &QPushButton::clicked, this, &MainWindow::clean_start);
    bottom->addWidget(purge);
    bottom->addStretch();
    lang_c = new QComboBox(column);
    lang_c->setObjectName(QStringLiteral("lang"));
    lang_c->setFixedWidth(128);
    lang_c->setToolTip(i18n::tr(QStringLiteral("language")));
    for (const auto& [code, native] : i18n::available()) {
        lang_c->addItem(native, code);
    }
    lang_c->setCurrentIndex(std::max(0, lang_c->findData(i18n::get_lang())));
    connect(lang_c, &QComboBox::activated, this, [this](int index) {
        // The language already shown: a rebuild would only drop unsaved choices.
        const QString code = lang_c->itemData(index).toString();
        if (code != i18n::get_lang()) {
            _change_lang(code);
        }
    });
    bottom->addWidget(lang_c, 0, Qt::AlignRight);
    col->addLayout(bottom);
    return column;
}

QWidget* MainWindow::_build_right_column() {
    auto* column = new QWidget();
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    preview = new QLabel(column);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setTextFormat(Qt::RichText);
    preview->setText(_empty_preview_html());
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(300, 340);
    preview->setWordWrap(true);
    col->addWidget(preview, 1);
    install_btn = button(QStringLiteral("install"), QStringLiteral("④ ") + i18n::tr(QStringLiteral("install")), column);
    install_btn->setEnabled(false);
    install_btn->setIcon(theme::mkicon(QStringLiteral("install"), QStringLiteral("#ffffff")));
    install_btn->setIconSize(QSize(18, 18));
    install_btn->setToolTip(i18n::tr(QStringLiteral("reload_tip")));
    connect(install_btn, &QPushButton::clicked, this, &MainWindow::install_and_reload);
    col->addWidget(install_btn);
    install_hint = new QLabel(i18n::tr(QStringLiteral("install_hint")), column);
    install_hint->setAlignment(Qt::AlignCenter);
    install_hint->setStyleSheet(QStringLiteral("color: #6b7480; font-size: 11px;"));
    col->addWidget(install_hint);
    status = new QLabel(column);
    status->setStyleSheet(QStringLiteral("color: #8a929c;"));
    status->setWordWrap(true);
    col->addWidget(status);
    doctor_btn = button(QStringLiteral("small"), i18n::tr(QStringLiteral("doc_action")), column);
    connect(doctor_btn, &QPushButton::clicked, this, &MainWindow::open_doctor);
    col->addWidget(doctor_btn, 0, Qt::AlignRight);
    return column;
}

void MainWindow::_fit_row(QBoxLayout* row) {
    // Longer translations do not fit side by side in the left column: one
    // above the other, then, rather than cut off. The widgets' size is known
    // only once they carry the window's style.
    int wanted = 0;
    for (int i = 0; i < row->count(); ++i) {
        if (QWidget* w = row->itemAt(i)->widget()) {
            w->ensurePolished();
            wanted += w->sizeHint().width() + row->spacing();
        }
    }
    if (wanted > LEFT_COLUMN_WIDTH) {
        row->setDirection(QBoxLayout::TopToBottom);
    }
}

void MainWindow::_restore_state() {
    if (uid) {
        fm26_live::PlayerInfo current;
        current.uid = uid;
        current.name = name;
        _apply_player(current);
    }
    if (_last_summary) {
        _apply_summary(*_last_summary);
    }
    credits_lbl->setText(_bal_text());
    if (_gen_busy()) {
        gen_btn->setEnabled(false);
        reroll_btn->setEnabled(false);
        status->setText(i18n::tr(QStringLiteral("generating_spends")));
    }
    if (_read_busy()) {
        read_btn->setEnabled(false);
    }
    if (current_png) {
        _restore_preview();
        install_btn->setEnabled(true);
        install_hint->hide();
    }
}

void MainWindow::_change_lang(const QString& code) {
    i18n::set_lang(code);
    if (_mini) {
        if (_mini->busy()) {
            _mini_stale = true;
        } else {
            _mini->close();
            _mini.reset();
            _mini_stale = false;
        }
    }
    _build();
}

void MainWindow::_update_gen_cost() {
    if (gen_btn == nullptr || model_c == nullptr) {
        return;
    }
    gen_btn->setText(QStringLiteral("%1 · %2 %3")
                         .arg(i18n::tr(QStringLiteral("generate")))
                         .arg(main_app::MODEL_CREDITS(current_key(model_c)))
                         .arg(i18n::tr(QStringLiteral("credits_suffix"))));
}

void MainWindow::_update_confirm_toggle() {
    confirm_toggle->setIcon(
        theme::mkicon(QStringLiteral("eye"), _show_confirm ? QStringLiteral("#7cc4ff") : QStringLiteral("#242a31")));
    confirm_toggle->setToolTip(
        i18n::tr(_show_confirm ? QStringLiteral("confirm_on_tip") : QStringLiteral("confirm_off_tip")));
}

void MainWindow::_toggle_confirm() {
    _show_confirm = _client->set_flag(QStringLiteral("show_prompt_confirm"), !_show_confirm);
    _update_confirm_toggle();
    status->setText(i18n::tr(_show_confirm ? QStringLiteral("confirm_on_msg") : QStringLiteral("confirm_off_msg")));
}

void MainWindow::_toggle_custom_shirt() {
    const bool custom = current_key(shirt_c) == style_choices::CUSTOM_SHIRT;
    shirt_custom_lbl->setVisible(custom);
    shirt_custom_e->setVisible(custom);
}

void MainWindow::_toggle_advanced(bool on) {
    adv_box->setVisible(on);
    adv_btn->setText((on ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) +
                     i18n::tr(QStringLiteral("advanced_overrides")));
}

void MainWindow::_add_fav_star(QGridLayout* grid, int row, const QString& fav_id, QComboBox* combo) {
    auto* star = new QPushButton(grid->parentWidget());
    star->setObjectName(QStringLiteral("favstar"));
    star->setFixedWidth(28);
    star->setCursor(Qt::PointingHandCursor);
    star->setToolTip(i18n::tr(QStringLiteral("fav_tip")));
    _paint_star(star, _favs.contains(fav_id.toStdString()));
    connect(star, &QPushButton::clicked, this, [this, fav_id, combo, star] { _toggle_fav(fav_id, combo, star); });
    grid->addWidget(star, row, 2);
}

void MainWindow::_paint_star(QPushButton* star, bool on) {
    star->setText(on ? QStringLiteral("★") : QStringLiteral("☆"));
    star->setStyleSheet(
        QStringLiteral("QPushButton#favstar { background: transparent; border: none; font-size: 16px; padding: 0; "
                       "color: %1; }")
            .arg(on ? QStringLiteral("#e5484d") : QStringLiteral("#5f6772")));
}

void MainWindow::_toggle_fav(const QString& fav_id, QComboBox* combo, QPushButton* star) {
    const std::string id = fav_id.toStdString();
    if (_favs.contains(id)) {
        _client->set_favorite(fav_id, std::nullopt);
        _favs.erase(id);
        _paint_star(star, false);
        status->setText(i18n::tr(QStringLiteral("fav_cleared")));
        return;
    }
    const QString key = current_key(combo);
    _client->set_favorite(fav_id, key);
    _favs[id] = key.toStdString();
    _paint_star(star, true);
    status->setText(i18n::tr(QStringLiteral("fav_saved")));
}

namespace {

bool is_empty(const PlayerSummary& s) {
    return !s.name && !s.nationality && !s.club_name && !s.birth_city && !s.personality;
}

}  // namespace

void MainWindow::_apply_player(const fm26_live::PlayerInfo& info) {
    uid = info.uid;
    name = info.uid ? info.name : std::nullopt;
    if (uid) {
        player_lbl->setText(name.value_or(QString::fromUtf8("—")));
        const QString kind =
            i18n::tr(fm_installer::is_regen(*uid) ? QStringLiteral("kind_regen") : QStringLiteral("kind_premade"));
        uid_lbl->setText(i18n::tr(QStringLiteral("uid_line"), {{"uid", QString::number(*uid)}, {"kind", kind}}));
        return;
    }
    player_lbl->setText(i18n::tr(QStringLiteral("no_player")));
    const bool off_screen = info.hint == QStringLiteral("window_off_screen");
    uid_lbl->setText(info.error   ? *info.error
                     : off_screen ? i18n::tr(QStringLiteral("window_off_screen"))
                                  : i18n::tr(QStringLiteral("open_profile_hint")));
    summary_lbl->clear();
    // A dropped player's summary must not come back with a rebuild.
    _last_summary.reset();
}

void MainWindow::_apply_summary(const PlayerSummary& summary) {
    if (is_empty(summary)) {
        return;
    }
    _last_summary = summary;
    QStringList parts;
    for (const auto& part : {summary.nationality, summary.club_name, summary.personality}) {
        if (part) {
            parts << *part;
        }
    }
    summary_lbl->setText(parts.join(QString::fromUtf8("  ·  ")));
    if (summary.name && !name) {
        player_lbl->setText(*summary.name);
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once per process: coming back from the overlay shows the window again.
    if (_started) {
        return;
    }
    _started = true;
    status->setText(i18n::tr(QStringLiteral("reading_player_wallet")));
    auto* w = new StartupWorker(_client, true, this);
    const int choice = _player_choice;
    connect(w, &StartupWorker::done, this,
            [this, choice](const fm26_live::PlayerInfo& info, const PlayerSummary& summary, const QVariant& balance) {
                if (choice != _player_choice) {
                    // The user chose a player meanwhile: only the balance is news.
                    _on_poll_balance(balance);
                    status->clear();
                    return;
                }
                _on_startup(info, summary, balance);
            });
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    _startup_worker = w;
    w->start();
}

void MainWindow::_on_startup(const fm26_live::PlayerInfo& info, const PlayerSummary& summary, const QVariant& balance) {
    if (balance.isValid()) {
        _last_bal = balance.toLongLong();
    }
    _apply_player(info);
    _apply_summary(summary);
    credits_lbl->setText(_bal_text());
    status->clear();
}

void MainWindow::refresh_credits() {
    if (_running(_bal_worker)) {
        return;
    }
    _bal_worker = new BalanceWorker(_client, this);
    connect(_bal_worker, &BalanceWorker::got, this, &MainWindow::_on_poll_balance);
    // Released only once its thread has finished.
    connect(_bal_worker, &QThread::finished, _bal_worker, &QObject::deleteLater);
    _bal_worker->start();
}

void MainWindow::_on_poll_balance(const QVariant& balance) {
    if (balance.isValid()) {
        _show_balance(balance.toLongLong());
        if (_mini) {
            _mini->take_balance(balance);
        }
    }
}

void MainWindow::_show_balance(qint64 credits) {
    _last_bal = credits;
    credits_lbl->setText(_bal_text());
}

void MainWindow::buy_credits() {
    QDesktopServices::openUrl(QUrl(_client->buy_url()));
    QMessageBox::information(this, i18n::tr(QStringLiteral("buy_opened_title")),
                             i18n::tr(QStringLiteral("buy_opened_msg"), {{"uid", _client->wallet_id()}}));
    _start_balance_poll(120);
}

void MainWindow::_start_balance_poll(int seconds) {
    if (_poll_timer != nullptr) {
        return;  // one poll at a time, neither restarted nor lengthened
    }
    _poll_left = seconds;
    _poll_timer = new QTimer(this);
    _poll_timer->setInterval(_poll_interval_ms);
    connect(_poll_timer, &QTimer::timeout, this, [this] {
        if (!_running(_bal_worker)) {
            refresh_credits();
        }
        _poll_left -= 8;  // seconds per tick
        if (_poll_left <= 0) {
            _poll_timer->stop();
            _poll_timer->deleteLater();
            _poll_timer = nullptr;
        }
    });
    _poll_timer->start();
}

void MainWindow::open_setup() {
    SetupWizard wizard(*_client, theme::DARK, this);
    wizard.exec();
}

void MainWindow::open_wallet() {
    WalletDialog dialog(*_client, this);
    connect(&dialog, &WalletDialog::wallet_changed, this, &MainWindow::on_wallet_changed);
    dialog.exec();
}

void MainWindow::on_wallet_changed() {
    // The old wallet's balance must not stand for the new one.
    _last_bal.reset();
    credits_lbl->setText(_bal_text());
    if (_mini) {
        _mini->wallet_switched();
    }
    refresh_credits();
}

ojson MainWindow::_overrides() const {
    ojson o =
        style_choices::overrides(current_key(expr_c), current_key(back_c), current_key(art_c), current_key(shirt_c),
                                 shirt_custom_e->text(), cols_e->text().split(QLatin1Char(',')), current_key(facial_c));
    for (const auto& [key, edit] :
         {std::pair{"hair_override", hair_e}, std::pair{"skin_tone_override", skin_e}, std::pair{"extras", extra_e}}) {
        if (!edit->text().trimmed().isEmpty()) {
            o[key] = edit->text().trimmed().toStdString();
        }
    }
    return o;
}

void MainWindow::generate(bool reroll) {
    if (_closing) {
        return;  // the window waits for faces before it ends: nothing new is sent
    }
    if (!uid) {
        QMessageBox::warning(this, i18n::tr(QStringLiteral("no_player_title")),
                             i18n::tr(QStringLiteral("no_player_msg")));
        return;
    }
    if (_gen_busy()) {
        // One run at a time: a second click never sends a second request.
        status->setText(i18n::tr(QStringLiteral("generating_spends")));
        gen_btn->setEnabled(false);
        reroll_btn->setEnabled(false);
        return;
    }
    _seed = reroll ? std::optional<qint64>(QRandomGenerator::global()->bounded(2000000)) : std::nullopt;
    _model = current_key(model_c).isEmpty() ? QStringLiteral("mini") : current_key(model_c);
    gen_btn->setEnabled(false);
    reroll_btn->setEnabled(false);
    status->setText(i18n::tr(QStringLiteral("reading_from_memory")));
    _start_spinner();
    _run_uid = uid;
    _run_name = name;
    auto* p = new PrepWorker(_client, *uid, name.value_or(QString()), _overrides(), this);
    connect(p, &PrepWorker::ready, this, &MainWindow::_on_prep);
    connect(p, &PrepWorker::fail, this, &MainWindow::_on_fail);
    connect(p, &QThread::finished, p, &QObject::deleteLater);
    prep = p;
    p->start();
}

void MainWindow::_on_prep(const Demographics& demo, const Customization& cust,
                          const prompt_builder::PromptFields& fields) {
    if (_closing) {
        // Prepared while the window waits to end: nothing is sent any more.
        _stop_spinner();
        _reenable();
        return;
    }
    prompt_builder::PromptFields prompt = fields;
    if (_show_confirm) {
        PromptDialog review(fields, this, main_app::MODEL_CREDITS(_model));
        if (review.exec() != QDialog::Accepted) {
            _stop_spinner();
            _restore_preview();
            status->setText(i18n::tr(QStringLiteral("cancelled_nothing_sent")));
            _reenable();
            return;
        }
        prompt = review.edited();
    }
    status->setText(i18n::tr(QStringLiteral("generating_spends")));
    auto* g = new GenWorker(_client, demo, cust, _model, _seed, prompt, _run_uid.value_or(0), _run_name, this);
    connect(g, &GenWorker::done, this, [this](const QByteArray& image, bool saved, const QVariant& credits) {
        _on_credits_reported(credits);
        _on_done(image, saved);
    });
    connect(g, &GenWorker::fail, this, [this](const QString& message, const QVariant& credits) {
        _on_credits_reported(credits);
        _on_fail(message);
    });
    connect(g, &QThread::finished, g, &QObject::deleteLater);
    worker = g;
    g->start();
}

void MainWindow::_restore_preview() {
    if (current_png) {
        QPixmap face;
        face.loadFromData(*current_png);
        preview->setPixmap(face.scaled(preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        preview->setText(_empty_preview_html());
    }
}

void MainWindow::_on_credits_reported(const QVariant& credits) {
    if (credits.isValid()) {
        _on_poll_balance(credits);
    }
}

void MainWindow::_on_done(const QByteArray& image, bool saved) {
    _stop_spinner();
    current_png = image;
    _face_uid = _run_uid;
    _face_name = _run_name;
    _restore_preview();
    install_btn->setEnabled(true);
    install_hint->hide();
    // The worker backed it up the moment it arrived.
    status->setText(i18n::tr(saved ? QStringLiteral("generated_saved") : QStringLiteral("generated_ok")));
    _reenable();
    refresh_credits();
}

void MainWindow::_on_fail(const QString& message) {
    _stop_spinner();
    _restore_preview();
    status->setText(i18n::tr(QStringLiteral("error_prefix"), {{"msg", message}}));
    if (face_pipeline::classify(message) == face_pipeline::FailureKind::insufficient_credits) {
        QMessageBox::information(this, i18n::tr(QStringLiteral("out_of_credits_title")),
                                 i18n::tr(QStringLiteral("out_of_credits_msg")));
    } else {
        QMessageBox::critical(this, i18n::tr(QStringLiteral("gen_failed_title")), message);
    }
    _reenable();
}

void MainWindow::_start_spinner() {
    const auto logo = main_app::_asset(_logo_file);
    if (!logo) {
        return;  // no logo, no spinner: the preview keeps what it shows
    }
    if (_spin_logo.isNull() && !_spin_logo.load(*logo)) {
        return;
    }
    _spin_angle = 0;
    if (_spin_timer == nullptr) {
        _spin_timer = new QTimer(this);
        _spin_timer->setInterval(33);
        connect(_spin_timer, &QTimer::timeout, this, &MainWindow::_spin_tick);
    }
    _spin_timer->start();
    _spin_draw();
}

void MainWindow::_spin_tick() {
    _spin_angle = (_spin_angle + 360 - 6) % 360;  // anticlockwise, one turn in 60 frames
    _spin_draw();
}

void MainWindow::_spin_draw() {
    const int side = main_app::_spin_side(preview->size());
    const int logo_side = static_cast<int>(0.7 * side);
    if (std::max(_spin_scaled.width(), _spin_scaled.height()) != logo_side) {
        _spin_scaled = _spin_logo.scaled(logo_side, logo_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QImage& logo = _spin_scaled;
    QPixmap canvas(side, side);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(side / 2.0, side / 2.0);
    p.rotate(_spin_angle);
    const int corner = static_cast<int>(std::floor(-logo_side / 2.0));
    p.drawImage(corner, corner, logo);
    p.end();
    preview->setPixmap(canvas);
}

void MainWindow::_stop_spinner() {
    if (_spin_timer != nullptr) {
        _spin_timer->stop();
    }
}

void MainWindow::_reenable() {
    gen_btn->setEnabled(true);
    reroll_btn->setEnabled(true);
}

void MainWindow::install_and_reload() {
    if (!current_png || !_face_uid) {
        return;
    }
    try {
        const fm_installer::InstallResult r = _client->install(*_face_uid, *current_png);
        const bool reloaded = _client->reload_skin();
        const QString key =
            (!r.needs_restart && reloaded) ? QStringLiteral("installed_reloaded") : QStringLiteral("installed_press_r");
        QString text = i18n::tr(key, {{"token", r.token}});
        if (!r.conflicts.isEmpty()) {
            text += QLatin1Char(' ') + i18n::tr(QStringLiteral("install_conflict"),
                                                {{QStringLiteral("pack"), r.conflicts.join(QStringLiteral(", "))}});
        }
        status->setText(text);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, i18n::tr(QStringLiteral("install_failed_title")), QString::fromUtf8(e.what()));
    }
}

void MainWindow::open_doctor() {
    // The player on show, else the one the held face was made for.
    const std::optional<qint64> who = uid ? uid : _face_uid;
    if (!who) {
        status->setText(i18n::tr(QStringLiteral("no_player_msg")));
        return;
    }
    auto* dialog = new DoctorDialog(_client, *who, uid ? name : _face_name, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::_open_outputs() {
    const QString dir = _client->outputs_dir();
    if (!QDir().mkpath(dir) || !QDesktopServices::openUrl(QUrl::fromLocalFile(dir))) {
        QMessageBox::information(this, i18n::tr(QStringLiteral("open_folder")),
                                 dir + QStringLiteral("\n\n") + QStringLiteral("the folder could not be opened"));
    }
}

void MainWindow::refresh_player() {
    if (_read_busy()) {
        return;
    }
    read_btn->setEnabled(false);
    pick_btn->setEnabled(false);
    status->setText(i18n::tr(QStringLiteral("detecting_player")));
    auto* w = new CurrentPlayerWorker(_client, this);
    connect(w, &CurrentPlayerWorker::done, this, &MainWindow::_on_detect);
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    _detect_worker = w;
    w->start();
}

void MainWindow::_on_detect(const fm26_live::PlayerInfo& info) {
    read_btn->setEnabled(true);
    pick_btn->setEnabled(true);
    if (!info.uid) {
        // Nobody on screen: the list always works.
        pick_player();
        return;
    }
    _choose_player(info);
}

void MainWindow::pick_player() {
    if (_read_busy()) {
        return;
    }
    read_btn->setEnabled(false);
    pick_btn->setEnabled(false);
    status->setText(i18n::tr(QStringLiteral("loading_players")));
    auto* w = new PlayersWorker(_client, false, this);
    connect(w, &PlayersWorker::done, this, &MainWindow::_open_picker);
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    _players_worker = w;
    w->start();
}

void MainWindow::_open_picker(const std::vector<std::pair<std::uint32_t, QString>>& players) {
    read_btn->setEnabled(true);
    pick_btn->setEnabled(true);
    status->clear();
    if (players.empty()) {
        ++_player_choice;
        fm26_live::PlayerInfo none;
        none.error = i18n::tr(QStringLiteral("no_players_loaded"));
        _apply_player(none);
        return;
    }
    PickerDialog picker(_client, players, this);
    if (picker.exec() != QDialog::Accepted || !picker.picked) {
        return;
    }
    fm26_live::PlayerInfo chosen;
    chosen.uid = picker.picked->first;
    chosen.name = picker.picked->second;
    _choose_player(chosen);
}

void MainWindow::_choose_player(const fm26_live::PlayerInfo& info) {
    ++_player_choice;
    summary_lbl->clear();
    _last_summary.reset();
    _apply_player(info);
    _read_summary(*info.uid, info.name);
}

void MainWindow::_read_summary(qint64 player_uid, const std::optional<QString>& player_name) {
    status->setText(i18n::tr(QStringLiteral("reading_player")));
    auto* w = new PlayerSummaryWorker(_client, player_uid, player_name, this);
    connect(w, &PlayerSummaryWorker::done, this, [this, player_uid](const PlayerSummary& summary) {
        // A late summary of an earlier player stays out of the player box.
        if (uid == player_uid) {
            _on_summary(summary);
        }
    });
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    _summary_worker = w;
    w->start();
}

void MainWindow::_on_summary(const PlayerSummary& summary) {
    _apply_summary(summary);
    status->clear();
}

void MainWindow::open_swap() {
    SwapDialog dialog(_client, this);
    dialog.exec();
}

void MainWindow::clean_start() {
    const int n = _client->count_generated();
    if (n == 0) {
        QMessageBox::information(this, i18n::tr(QStringLiteral("clean_title")),
                                 i18n::tr(QStringLiteral("clean_nothing")));
        return;
    }
    const QString count = QString::number(n);
    const auto first = QMessageBox::warning(this, i18n::tr(QStringLiteral("clean_confirm_title")),
                                            i18n::tr(QStringLiteral("clean_confirm_msg"), {{"n", count}}),
                                            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (first != QMessageBox::Yes) {
        status->setText(i18n::tr(QStringLiteral("clean_cancelled")));
        return;
    }
    bool ok = false;
    const QString typed = QInputDialog::getText(this, i18n::tr(QStringLiteral("clean_type_title")),
                                                i18n::tr(QStringLiteral("clean_type_msg"), {{"n", count}}),
                                                QLineEdit::Normal, QString(), &ok);
    if (!ok || typed.trimmed().toUpper() != QLatin1String("PURGE")) {
        status->setText(i18n::tr(QStringLiteral("clean_cancelled_confirm")));
        return;
    }
    try {
        const fm_installer::PurgeResult r = _client->purge_generated();
        const QString removed = QString::number(r.removed_config);
        QMessageBox::information(
            this, i18n::tr(QStringLiteral("clean_done_title")),
            i18n::tr(QStringLiteral("clean_done_msg"),
                     {{"removed", removed}, {"deleted", QString::number(r.deleted_files)}, {"backup", r.backup}}));
        status->setText(i18n::tr(QStringLiteral("clean_done_status"), {{"removed", removed}}));
    } catch (const std::exception& e) {
        QMessageBox::critical(this, i18n::tr(QStringLiteral("clean_failed_title")), QString::fromUtf8(e.what()));
    }
}

void MainWindow::_enter_mini() {
    if (_mini && _mini_stale && !_mini->busy()) {
        _mini->wait_threads(2500);
        _mini->close();
        _mini.reset();
    }
    if (!_mini) {
        _mini = std::make_unique<MiniWidget>(_client);
        _adopt_overlay(_mini.get());
        _mini_stale = false;
    }
    hide();
    _mini->show_overlay();
}

void MainWindow::_adopt_overlay(MiniWidget* overlay) {
    connect(overlay, &MiniWidget::back_to_main, this, [this](bool activate) {
        show();
        if (activate) {
            raise();
            activateWindow();
        }
    });
    connect(overlay, &MiniWidget::buy_credits_requested, this, &MainWindow::buy_credits);
    connect(overlay, &MiniWidget::balance_seen, this, &MainWindow::_show_balance);
}

int MainWindow::_faces_in_flight() {
    int n = 0;
    try {
        if (_mini) {
            n += _mini->stop_for_quit();
        }
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("stopping the overlay's burst failed"),
                           std::current_exception());
    }
    // A face the window sent: the service may be making it already.
    if (_running(worker)) {
        ++n;
    }
    return n;
}

bool MainWindow::_settle_before_quit() {
    const int n = _faces_in_flight();
    if (n == 0) {
        return true;
    }
    QMessageBox box(QMessageBox::Question, i18n::tr(QStringLiteral("quit_busy_title")),
                    i18n::tr(QStringLiteral("quit_busy_msg"), {{"n", QString::number(n)}}), QMessageBox::NoButton,
                    isVisible() ? this : nullptr);
    QPushButton* wait = box.addButton(i18n::tr(QStringLiteral("quit_wait")), QMessageBox::AcceptRole);
    box.addButton(i18n::tr(QStringLiteral("quit_anyway")), QMessageBox::DestructiveRole);
    box.setDefaultButton(wait);
    // Closing the question keeps the faces: only the explicit answer drops them.
    box.setEscapeButton(wait);
    box.exec();
    if (box.clickedButton() != wait) {
        return true;  // every image that has arrived is in the face library already
    }
    status->setText(i18n::tr(QStringLiteral("quit_waiting"), {{"n", QString::number(n)}}));
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [this, &loop] {
        bool overlay_busy = false;
        try {
            overlay_busy = _mini && _mini->making_faces();
        } catch (...) {
            overlay_busy = false;
        }
        if (!overlay_busy && !_running(worker)) {
            loop.quit();
        }
    });
    tick.start(50);
    loop.exec();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (_closing) {
        event->ignore();  // a second close while the first waits for faces
        return;
    }
    _closing = true;
    if (_poll_timer != nullptr) {
        _poll_timer->stop();
        _poll_timer = nullptr;
    }
    try {
        _settle_before_quit();
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("waiting for the faces in flight failed"),
                           std::current_exception());
    }
    // Running workers get a bounded wait; their results are never handled.
    for (QThread* w : {prep.data(), worker.data(), static_cast<QThread*>(_players_worker.data()),
                       static_cast<QThread*>(_bal_worker.data()), static_cast<QThread*>(_startup_worker.data())}) {
        try {
            if (_running(w)) {
                w->wait(3000);
            }
        } catch (...) {
            logging::exception(logging::Level::Warning, QStringLiteral("waiting for a worker failed"),
                               std::current_exception());
        }
    }
    try {
        if (_mini) {
            _mini->wait_threads(3000);
        }
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("waiting for the overlay's threads failed"),
                           std::current_exception());
    }
    try {
        person_db::release_region_cache();
    } catch (...) {
        logging::exception(logging::Level::Warning, QStringLiteral("releasing the snapshot cache failed"),
                           std::current_exception());
    }
    QMainWindow::closeEvent(event);
    // The process ends here, without destroying what is left.
    logging::flush();
    std::_Exit(0);
}
