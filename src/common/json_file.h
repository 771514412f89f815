#pragma once
// Reading and writing the system's small JSON files. Member order is kept
// (ordered_json) because it is observable in the files and requests.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using ojson = nlohmann::ordered_json;

namespace json_file {

// Bytes as UTF-8 text with every undecodable byte dropped.
std::string decode_utf8_lossy(const QByteArray& bytes);

// The texts as a JSON array of strings, in their order.
ojson strings(const QStringList& texts);

// The whole file, or nothing when it cannot be opened or read.
std::optional<QByteArray> read_bytes(const QString& path);

// The bytes parsed as a JSON object (undecodable bytes skipped), or nothing
// when they are not one.
std::optional<ojson> parse_object(const QByteArray& bytes);

// The file as a JSON object; an empty object for any failure. Never throws.
ojson load_object(const QString& path);

// The stored form: two-space indentation, everything outside ASCII escaped
// as \u sequences, no line end after the last brace.
std::string to_text(const ojson& value);

// The compact text Python's json.dumps writes: ", " between members, ": "
// after keys; with `ascii` everything outside ASCII as \u escapes. Writing
// stops soon after `limit` characters, so a hostile, deeply nested value
// quoted in a message can neither take long nor exhaust the stack.
std::string python_text(const ojson& value, bool ascii, size_t limit = std::string::npos);

// Replaces `path` with `value` atomically: a temporary ".cfg-*.tmp" file in
// the same folder, flushed to the disk, renamed over the target. The
// temporary file is gone afterwards in every case. Throws OperationError.
void atomic_write_json(const QString& path, const ojson& value);

}  // namespace json_file
