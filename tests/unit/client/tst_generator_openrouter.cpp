// The pure parts of the service protocol: the prompt text as the service
// receives it, the sibling endpoints and the model table.
#include <QtTest>

#include "client/generator_openrouter.h"

namespace go = generator_openrouter;

namespace {
struct PromptRow {
    const char* name;
    const char* input;
    const char* expected;
};
const PromptRow PROMPT_ROWS[] = {
    {"map in order, separators", R"({"b": "x", "a": "y"})", R"({"b": "x", "a": "y"})"},
    {"non-ASCII kept", "{\"name\": \"Jos\u00e9 M\u00fcller\"}", "{\"name\": \"Jos\xc3\xa9 M\xc3\xbcller\"}"},
    {"quotes and controls escaped", "{\"t\": \"say \\\"hi\\\"\\n\"}", "{\"t\": \"say \\\"hi\\\"\\n\"}"},
    {"nested values", R"({"l": [1, "two", {"k": null}], "n": 2.5, "e": {}})",
     R"({"l": [1, "two", {"k": null}], "n": 2.5, "e": {}})"},
    {"text is the text", R"("plain words")", "plain words"},
};
const char* const ASCII_FORM = R"({"n": "\u00e9"})";
}  // namespace

class TstGeneratorOpenrouter : public QObject {
    Q_OBJECT

private slots:
    void prompt_text_data() {
        QTest::addColumn<QString>("input");  // JSON
        QTest::addColumn<QString>("expected");
        for (const auto& row : PROMPT_ROWS) {
            QTest::newRow(row.name) << QString::fromUtf8(row.input) << QString::fromUtf8(row.expected);
        }
    }
    void prompt_text() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(go::prompt_text(ojson::parse(input.toStdString())), expected);
    }

    void ascii_form_escapes() {
        QCOMPARE(QString::fromStdString(json_file::python_text(ojson{{"n", "\u00e9"}}, true)), QString(ASCII_FORM));
    }

    // A hostile answer nested a million deep is quoted without recursing through it.
    void deep_answer_is_cut() {
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        const std::string quoted = json_file::python_text(ojson::parse(deep), true, 400);
        QVERIFY(quoted.size() <= 1000);
        QVERIFY(quoted.starts_with("[[[["));
    }

    void sibling_data() {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("result");
        QTest::newRow("generate path") << "https://api.example.test/v1/generate"
                                       << "https://api.example.test/v1/result";
        QTest::newRow("port, no path") << "http://127.0.0.1:8765"
                                       << "http://127.0.0.1:8765/result";
        QTest::newRow("query dropped") << "http://h/generate?x=1"
                                       << "http://h/result";
    }
    void sibling() {
        QFETCH(QString, proxy);
        QFETCH(QString, result);
        QCOMPARE(go::_sibling(proxy, "result"), result);
    }

    void models() {
        QCOMPARE(go::credits_for("mini"), std::optional<int>(6));
        QCOMPARE(go::credits_for("premium"), std::optional<int>(20));
        QCOMPARE(go::credits_for("other"), std::nullopt);
        QCOMPARE(go::slug_for("standard"), QString("google/gemini-3.1-flash-lite-image"));
        QCOMPARE(go::slug_for("vendor/model-x"), QString("vendor/model-x"));
        QVERIFY(go::buy_url("u_0123456789abcdef").endsWith("?uid=u_0123456789abcdef&game=fm26"));
    }
};

QTEST_GUILESS_MAIN(TstGeneratorOpenrouter)
#include "tst_generator_openrouter.moc"
