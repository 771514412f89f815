#include "prompt/customization.h"

#include <QDir>
#include <QFileInfo>

#include "common/app_paths.h"
#include "common/errors.h"
#include "common/logging.h"
#include "common/user_paths.h"

namespace customization {
namespace {

const char* const FILE_NAME = "customization.json";

// A block member: an object, or nothing when it is missing or null.
const ojson* _block(const ojson& parent, const char* member, const QString& where) {
    auto it = parent.find(member);
    if (it == parent.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_object()) {
        throw OperationError(QStringLiteral("customization.json: %1 must be an object").arg(where));
    }
    return &*it;
}

void _apply(const ojson& block, Demographics& demo, Customization& cust, const QString& where) {
    for (const auto& [key, value] : block.items()) {
        const QString name = QString::fromStdString(key);
        bool ok = true;
        if (vocab::is_demographics_field(name)) {
            // What the game reported stays unless the profile gives a value.
            if (!value.is_null()) {
                ok = vocab::set_demographics_field(demo, name, value);
            }
        } else if (vocab::is_customization_field(name)) {
            ok = vocab::set_customization_field(cust, name, value);
        }
        if (!ok) {
            logging::warning(
                QStringLiteral("customization.json: %1.%2 has a value of the wrong type; ignored").arg(where, name));
        }
    }
}

}  // namespace

ojson DEFAULT_CONFIG() {
    return {{"blanket", {{"backdrop", "grey"}, {"art_style", "studio"}, {"expression", "neutral"}, {"shirt", "club"}}},
            {"per_player", ojson::object()}};
}

QString _dev_copy() {
    return QDir(app_paths::app_root()).filePath(QStringLiteral("config/") + FILE_NAME);
}

QString _user_copy() {
    return QFileInfo(user_paths::previous_edition_config()).dir().filePath(FILE_NAME);
}

QString config_path() {
    const QString dev = _dev_copy();
    return QFileInfo(dev).isFile() ? dev : _user_copy();
}

ojson load_config() {
    return load_config(config_path());
}

ojson load_config(const QString& path) {
    if (!QFileInfo::exists(path)) {
        const ojson defaults = DEFAULT_CONFIG();
        try {
            json_file::atomic_write_json(path, defaults);
        } catch (const OperationError& e) {
            // The defaults still apply; the next generation tries again.
            logging::warning(QStringLiteral("customization.json: the default profile could not be written to %1: %2")
                                 .arg(path, e.message()));
        }
        return defaults;
    }
    const auto bytes = json_file::read_bytes(path);
    if (!bytes) {
        throw OperationError(QStringLiteral("customization.json could not be read: %1").arg(path));
    }
    ojson profile = ojson::parse(json_file::decode_utf8_lossy(*bytes), nullptr, false);
    if (profile.is_discarded()) {
        logging::warning(
            QStringLiteral("customization.json is not valid JSON; the defaults apply until it is repaired: %1")
                .arg(path));
        return DEFAULT_CONFIG();
    }
    return profile;
}

std::pair<Demographics, Customization> resolve(qint64 uid, std::optional<Demographics> base_demo,
                                               const std::optional<ojson>& config) {
    const ojson profile = config && !config->empty() ? *config : load_config();
    if (!profile.is_object()) {
        throw OperationError(QStringLiteral("customization.json: the profile must be a JSON object"));
    }
    Demographics demo = base_demo.value_or(Demographics{});
    Customization cust;
    if (const ojson* blanket = _block(profile, "blanket", QStringLiteral("blanket"))) {
        _apply(*blanket, demo, cust, QStringLiteral("blanket"));
    }
    if (const ojson* players = _block(profile, "per_player", QStringLiteral("per_player"))) {
        const QString where = QStringLiteral("per_player.%1").arg(uid);
        if (const ojson* own = _block(*players, QString::number(uid).toStdString().c_str(), where)) {
            _apply(*own, demo, cust, where);
        }
    }
    return {std::move(demo), std::move(cust)};
}

}  // namespace customization
