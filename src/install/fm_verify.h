#pragma once
// Classifies a folder the user picked as the game data folder and, where the
// right folder can be derived from a nearby pick (a face pack, faces,
// graphics, Sports Interactive, Documents), corrects the pick to it. Looks at
// the file system only; writes nothing.
#include <QString>
#include <optional>

namespace fm_verify {

struct VerifyResult {
    bool ok = false;
    std::optional<QString> data_dir;
    std::optional<QString> faces_dir;
    QString kind;
    QString message;  // a translation key
    std::optional<QString> fix;
};

VerifyResult verify_user_pick(const QString& picked);

}  // namespace fm_verify
