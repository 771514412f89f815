// Wine's user.reg: values read in file order with their types, and a DWORD
// written without touching any other byte of the file. Where the system has
// a registry of its own (Windows), the same operations on it, checked with
// the system's own reg command, and the Documents folder it names.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <QtTest>

#include "platform/known_folders.h"
#include "platform/user_prefs.h"
#include "temp_user_dirs.h"

namespace {

const std::string kFull = "Software\\Sports Interactive\\Football Manager 26";
const std::string kDemo = "Software\\Sports Interactive\\Football Manager 26 Demo";

std::string fixture() {
    QFile f(QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/wine-reg/user.reg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

const user_prefs::Value* find(const std::vector<user_prefs::Value>& values, const std::string& name) {
    for (const auto& v : values) {
        if (v.name == name) {
            return &v;
        }
    }
    return nullptr;
}

// The lines of `after` that are not lines of `before`, and the other way round.
QStringList changed_lines(const std::string& before, const std::string& after) {
    QStringList a = QString::fromStdString(before).split('\n');
    QStringList b = QString::fromStdString(after).split('\n');
    QStringList out;
    for (const QString& l : b) {
        if (!a.contains(l)) {
            out << "+" + l;
        }
    }
    for (const QString& l : a) {
        if (!b.contains(l)) {
            out << "-" + l;
        }
    }
    return out;
}

// The system's reg command on a key of the user's hive: its output, or
// nothing when it failed.
std::optional<QString> reg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("reg"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

bool has_registry() {
    return user_prefs::read_key("", "Software").has_value();
}

}  // namespace

class TstUserPrefs : public QObject {
    Q_OBJECT
private slots:
    void reads_values_in_file_order_with_their_types() {
        const auto values = user_prefs::_parse_key(fixture(), kFull);
        QVERIFY(values.has_value());
        QStringList names;
        for (const auto& v : *values) {
            names << QString::fromStdString(v.name);
        }
        QCOMPARE(names,
                 (QStringList{"LastCareer_h1234", "Path \"quoted\" name", "Screenmanager Resolution Width_h182942802",
                              "ShowDatabaseIDs_h4117418045", "unity.player_session_count_h922449978",
                              "UsePregeneratedNewgenPortraits_h2500537402", "UseRegeneratedImages_h2814629866"}));
        QCOMPARE(std::get<std::uint64_t>(find(*values, "ShowDatabaseIDs_h4117418045")->data), 1u);
        QCOMPARE(std::get<std::uint64_t>(find(*values, "Screenmanager Resolution Width_h182942802")->data), 1920u);
        QCOMPARE(std::get<std::string>(find(*values, "Path \"quoted\" name")->data),
                 std::string("C:\\users\\steamuser\\Documents\\Sports Interactive\\M\xc3\xbcller"));
        const auto& career = std::get<user_prefs::Binary>(find(*values, "LastCareer_h1234")->data);
        QCOMPARE(career.type, 3u);
        QVERIFY(std::string(career.bytes.begin(), career.bytes.end()).starts_with("Muller (\xc3\xbc) - Save"));
        QCOMPARE(career.bytes.back(), std::uint8_t(0));

        const auto demo = user_prefs::_parse_key(fixture(), kDemo);
        QVERIFY(demo.has_value());
        QCOMPARE(std::get<std::string>(find(*demo, "ShowDatabaseIDs_h4117418045")->data), std::string("1"));
    }

    void keys_are_found_in_any_letter_case_and_never_invented() {
        QVERIFY(user_prefs::_parse_key(fixture(), "software\\SPORTS INTERACTIVE\\football manager 26").has_value());
        QVERIFY(!user_prefs::_parse_key(fixture(), "Software\\Sports Interactive\\Football Manager 2024"));
        QVERIFY(!user_prefs::_with_dword(fixture(), "Software\\Sports Interactive\\Football Manager 2024", "x", 1));
        QVERIFY(!user_prefs::_parse_key("", kFull));
        QVERIFY(!user_prefs::_parse_key("garbage\n[unclosed\n\"x\"=dword:1", kFull));
    }

    void writes_change_only_their_value_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("existing value") << QString::fromStdString(kFull) << "ShowDatabaseIDs_h4117418045"
                                        << QStringList{"+\"ShowDatabaseIDs_h4117418045\"=dword:00000007",
                                                       "-\"ShowDatabaseIDs_h4117418045\"=dword:00000001"};
        QTest::newRow("text value becomes a dword")
            << QString::fromStdString(kDemo) << "ShowDatabaseIDs_h4117418045"
            << QStringList{"+\"ShowDatabaseIDs_h4117418045\"=dword:00000007", "-\"ShowDatabaseIDs_h4117418045\"=\"1\""};
        QTest::newRow("missing value is added")
            << QString::fromStdString(kDemo) << "UsePregeneratedNewgenPortraits_h2500537402"
            << QStringList{"+\"UsePregeneratedNewgenPortraits_h2500537402\"=dword:00000007"};
        QTest::newRow("value over several lines")
            << QString::fromStdString(kFull) << "LastCareer_h1234"
            << QStringList{"+\"LastCareer_h1234\"=dword:00000007",
                           "-\"LastCareer_h1234\"=hex:4d,75,6c,6c,65,72,20,28,c3,bc,29,20,2d,20,53,61,76,65,\\",
                           "-  20,6f,66,20,74,68,65,20,6c,6f,6e,67,65,73,74,20,6e,61,6d,65,20,69,73,20,68,\\",
                           "-  65,72,65,2c,20,77,65,6c,6c,20,6f,76,65,72,20,73,65,76,65,6e,74,79,20,62,79,\\",
                           "-  74,65,73,20,6c,6f,6e,67,00"};
    }
    void writes_change_only_their_value() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QStringList, changes);
        const std::string before = fixture();
        const auto after = user_prefs::_with_dword(before, key.toStdString(), name.toStdString(), 7);
        QVERIFY(after.has_value());
        QCOMPARE(changed_lines(before, *after), changes);
        const auto values = user_prefs::_parse_key(*after, key.toStdString());
        QCOMPARE(std::get<std::uint64_t>(find(*values, name.toStdString())->data), 7u);
        // The added line stays inside its key, before the blank line that ends it.
        const std::string demo_head = "[Software\\\\Sports Interactive\\\\Football Manager 26 Demo]";
        const size_t section = after->find(demo_head);
        QVERIFY(after->find("\n\n", section) > after->find("UseRegeneratedImages_h2814629866", section));
    }

    void nothing_is_added_after_a_value_cut_off_in_its_continuation() {
        // The file ends in the middle of a hex value: a line added after it
        // would be read as more of its data.
        const std::string text =
            "WINE REGISTRY Version 2\n\n[A\\\\B] 1\n\"x\"=dword:00000000\n\"h\"=hex:01,02,\\\n  03,\\";
        QVERIFY(!user_prefs::_with_dword(text, "A\\B", "new", 1));
        const auto replaced = user_prefs::_with_dword(text, "A\\B", "x", 1);
        QVERIFY(replaced.has_value());
        QVERIFY(*replaced ==
                "WINE REGISTRY Version 2\n\n[A\\\\B] 1\n\"x\"=dword:00000001\n\"h\"=hex:01,02,\\\n  03,\\");
    }

    void a_continued_line_is_data_whatever_it_starts_with() {
        // Wine joins the line after a "\" to the value whatever it holds, so
        // a continued line that looks like a value is not one.
        const std::string text = "WINE REGISTRY Version 2\n\n[A\\\\B] 1\n\"h\"=hex:01,\\\n\"x\"=hex:02\n";
        const auto values = user_prefs::_parse_key(text, "A\\B");
        QVERIFY(values && values->size() == 1);
        const auto after = user_prefs::_with_dword(text, "A\\B", "x", 7);
        QVERIFY(after.has_value());
        QVERIFY(after->find(text) == 0);  // added after the value, which keeps its lines
        QCOMPARE(std::get<user_prefs::Binary>(find(*user_prefs::_parse_key(*after, "A\\B"), "h")->data).bytes.size(),
                 size_t(2));
    }

    void names_are_escaped_as_wine_writes_them() {
        const std::string text = "WINE REGISTRY Version 2\n\n[A\\\\B] 1\n#time=1\n\"x\"=dword:00000000\n";
        const auto after = user_prefs::_with_dword(text, "A\\B", "say \"hi\" \\ Mü", 1);
        QVERIFY(after.has_value());
        QVERIFY2(after->find("\"say \\\"hi\\\" \\\\ M\\x00fc\"=dword:00000001\n") != std::string::npos, after->c_str());
        QCOMPARE(
            std::get<std::uint64_t>(find(*user_prefs::_parse_key(*after, "A\\B"), "say \"hi\" \\ M\xc3\xbc")->data),
            1u);
    }

    void file_write_is_atomic_and_keeps_the_mode() {
        TempUserDirs dirs;
        const QString path = dirs.root() + "/pfx/user.reg";
        TempUserDirs::write(path, QByteArray::fromStdString(fixture()));
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        // Windows keeps access lists, not modes: there the mode is not the file's to keep.
        const bool modes = (QFile(path).permissions() & 0x0FFF) ==
                           (QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
        QVERIFY(user_prefs::set_dword(path.toStdString(), kFull, "UseRegeneratedImages_h2814629866", 1));
        QVERIFY(!user_prefs::set_dword(path.toStdString(), "No\\Such\\Key", "x", 1));
        QVERIFY(!user_prefs::set_dword((dirs.root() + "/missing.reg").toStdString(), kFull, "x", 1));
        QCOMPARE(QDir(dirs.root() + "/pfx").entryList(QDir::Files | QDir::Hidden), QStringList{"user.reg"});
        if (modes) {
            QCOMPARE(QFile(path).permissions() & 0x0FFF,
                     QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
        }
        const auto values = user_prefs::read_key(path.toStdString(), kFull);
        QCOMPARE(std::get<std::uint64_t>(find(*values, "UseRegeneratedImages_h2814629866")->data), 1u);
    }

    void the_systems_registry_written_and_read_back_with_reg() {
        if (!has_registry()) {
            QSKIP("this system keeps no registry of its own");
        }
        const QString key = "Software\\KOVRAL 26 tests\\" + QUuid::createUuid().toString(QUuid::Id128);
        const QString full = "HKCU\\" + key;
        reg({"add", full, "/v", "ShowDatabaseIDs_h4117418045", "/t", "REG_SZ", "/d", "0", "/f"});
        reg({"add", full, "/v", "Blob", "/t", "REG_BINARY", "/d", "0102", "/f"});
        reg({"add", full, "/v", "UseRegeneratedImages_h2814629866", "/t", "REG_DWORD", "/d", "0", "/f"});

        QVERIFY(!user_prefs::set_dword("", key.toStdString() + "\\Missing", "x", 1));
        QVERIFY(user_prefs::set_dword("", key.toStdString(), "ShowDatabaseIDs_h4117418045", 1));
        QVERIFY(user_prefs::set_dword("", key.toStdString(), "UsePregeneratedNewgenPortraits_h2500537402", 1));
        const QString query = reg({"query", full}).value_or("(reg failed)");
        QVERIFY2(QRegularExpression("ShowDatabaseIDs_h4117418045\\s+REG_DWORD\\s+0x1\\b").match(query).hasMatch(),
                 qPrintable(query));
        QVERIFY2(QRegularExpression("UsePregeneratedNewgenPortraits_h2500537402\\s+REG_DWORD\\s+0x1\\b")
                     .match(query)
                     .hasMatch(),
                 qPrintable(query));
        QVERIFY(!reg({"query", full + "\\Missing"}));  // the key was never created

        reg({"add", full, "/v", "Text", "/t", "REG_SZ", "/d", "12", "/f"});
        const auto values = user_prefs::read_key("", key.toStdString());
        QVERIFY(values.has_value());
        QCOMPARE(std::get<std::uint64_t>(find(*values, "UseRegeneratedImages_h2814629866")->data), 0u);
        QCOMPARE(std::get<std::uint64_t>(find(*values, "ShowDatabaseIDs_h4117418045")->data), 1u);
        QCOMPARE(std::get<std::string>(find(*values, "Text")->data), std::string("12"));
        const auto& blob = std::get<user_prefs::Binary>(find(*values, "Blob")->data);
        QCOMPARE(blob.type, 3u);
        QCOMPARE(blob.bytes, (std::vector<std::uint8_t>{1, 2}));
        QVERIFY(!user_prefs::read_key("", key.toStdString() + "\\Missing"));
        reg({"delete", "HKCU\\Software\\KOVRAL 26 tests", "/f"});
    }

    void the_systems_documents_folder() {
        if (!has_registry()) {
            QSKIP("this system keeps no registry of its own");
        }
        const auto known = known_folders::documents_known_folder();
        QVERIFY2(known.path.has_value(), known.warning.value_or("").c_str());
        QVERIFY(QFileInfo(QString::fromStdString(*known.path)).isDir());
        // The user's shell folders name the same folder, once expanded.
        const auto shell = known_folders::documents_shell_folder();
        QVERIFY2(shell.path.has_value(), shell.warning.value_or("").c_str());
        QCOMPARE(QDir::cleanPath(QString::fromStdString(*shell.path)).toLower(),
                 QDir::cleanPath(QString::fromStdString(*known.path)).toLower());
    }
};

QTEST_GUILESS_MAIN(TstUserPrefs)
#include "tst_user_prefs.moc"
