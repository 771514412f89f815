// A face pack's config.xml as the fuzzer writes it, through everything that
// reads or rewrites one: the scan that weighs packs, the mapped tokens, the
// append of a mapping and the purge of the application's own records. The
// configuration belongs to somebody else: every record line that is not the
// application's must come out byte for byte, in its order.
#include <QDir>
#include <QFileInfo>

#include "common/errors.h"
#include "common/json_file.h"
#include "fuzz_sandbox.h"
#include "install/fm_installer.h"
#include "install/fm_paths.h"

using namespace fuzz_sandbox;

namespace {

const QSet<QString> OWNED = {QStringLiteral("1001"), QStringLiteral("2000000001"), QStringLiteral("r-2000000001")};

// Lines as the rewrite sees them: CR LF, LF and a lone CR each end one.
QList<QByteArray> lines_of(const QByteArray& text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines << text.mid(start, i - start);
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

// Tokens are read as UTF-8 with undecodable bytes skipped, as the purge reads them.
bool holds_owned(const QByteArray& line) {
    const QByteArray text = QByteArray::fromStdString(json_file::decode_utf8_lossy(line));
    for (const QString& token : OWNED) {
        if (text.contains("from=\"" + token.toUtf8() + "\"")) {
            return true;
        }
    }
    return false;
}

// A whole record of somebody else on one line. The line starts with it: the
// tail of a record of ours that runs over from the line before (its "/>")
// goes with that record.
bool foreign_record_line(const QByteArray& line) {
    return line.trimmed().startsWith("<record") && line.contains("/>") && line.contains("from=\"") &&
           !holds_owned(line);
}

// The same, except the line the append splits: the new record goes in just
// before the closing tag, after whatever stands before it on its line.
bool foreign_record_line_not_split(const QByteArray& line) {
    return foreign_record_line(line) && !line.contains("</list>") && !line.contains("</record>");
}

// Every line of `before` that `keep` selects stands in `after`, whole and in order.
void check_kept(const QByteArray& before, const QByteArray& after, bool (*keep)(const QByteArray&), const char* what) {
    const QList<QByteArray> out = lines_of(after);
    qsizetype at = 0;
    for (const QByteArray& line : lines_of(before)) {
        if (!keep(line)) {
            continue;
        }
        while (at < out.size() && out[at] != line) {
            ++at;
        }
        check(at < out.size(), what, line + "\n---- before:\n" + before + "\n---- after:\n" + after);
        ++at;
    }
}

void check_crlf(const QByteArray& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool lf_alone = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        const bool cr_alone = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        check(!lf_alone && !cr_alone, "a rewritten configuration has a line end that is not CR LF", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray original = bytes(data, size);
    const QString pack = path(QStringLiteral("graphics/faces/pack"));
    const QString config = pack + QStringLiteral("/config.xml");
    reset_dir(pack);
    write(config, original);

    const fm_paths::ScanResult scan = fm_paths::_scan_config(config);
    check(scan.count >= 0, "a negative record count");
    fm_installer::_mapped_tokens(original);

    QByteArray before_purge = original;
    try {
        const bool added = fm_installer::append_mapping(config, QStringLiteral("2000000001"));
        const QByteArray now = *read(config);
        if (added) {
            check(!original.contains("from=\"2000000001\""), "a mapped token was mapped again", original);
            check(now.contains("from=\"2000000001\""), "the appended mapping is not in the configuration", now);
            check_kept(original, now, foreign_record_line_not_split,
                       "appending a mapping lost a record line of another pack");
            check_crlf(now);
            check(read(config + QStringLiteral(".bak")) == original, "the first backup differs from the original");
        } else {
            check(now == original, "an append that added nothing changed the configuration", original);
        }
        before_purge = now;
    } catch (const OperationError&) {
        check(read(config) == original, "a failed append changed the configuration", original);
    }

    try {
        const fm_installer::PurgeResult purged = fm_installer::purge_generated(config, false, OWNED);
        const QByteArray now = *read(config);
        check(read(purged.backup) == before_purge, "the purge backup differs from the configuration it saves");
        check_kept(before_purge, now, foreign_record_line, "the purge lost a record line of another pack");
        if (purged.removed_config == 0) {
            check(now == before_purge, "a purge that removed nothing changed the configuration", before_purge);
        } else {
            check_crlf(now);
        }
    } catch (const OperationError&) {
        // A purge may fail (its backup copy, the disk); then nothing changed.
        check(read(config) == before_purge, "a failed purge changed the configuration", before_purge);
    }
    const QStringList left = QDir(pack).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    check(left.isEmpty(), "a temporary file stayed in the pack", left.join(QLatin1Char(' ')).toUtf8());
    return 0;
}
