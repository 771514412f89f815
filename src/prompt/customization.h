#pragma once
// Customisation profiles: a hand-edited customization.json with a blanket
// block applied to every person and per-person blocks that win over it. Each
// block may correct what the game reports (subject fields) and fix the look
// (style fields); the window's own choices are laid over the result later.
#include <QString>
#include <optional>
#include <utility>

#include "common/json_file.h"
#include "prompt/vocab.h"

namespace customization {

// The profile written when there is none.
ojson DEFAULT_CONFIG();

// The developer copy config/customization.json below the application root
// when it exists, otherwise the user copy beside the previous edition's
// settings (FM24Visarro/customization.json).
QString config_path();
QString _dev_copy();
QString _user_copy();

// The profile, read afresh on every call. A missing file is created with the
// default profile; a file that is not valid JSON is left for the user to
// repair and the default profile is used for this call. Throws
// OperationError when the file exists but cannot be read.
ojson load_config();
ojson load_config(const QString& path);

// The records for one person: `base_demo` (or empty demographics) and a
// default Customization with the blanket block and then the person's block
// (under the uid as decimal text) applied. A null never erases a subject
// field, but it does clear a style field. Without `config`, or with an empty
// one, the profile file is read. Throws OperationError when the profile is
// not an object of object blocks.
std::pair<Demographics, Customization> resolve(qint64 uid, std::optional<Demographics> base_demo = std::nullopt,
                                               const std::optional<ojson>& config = std::nullopt);

}  // namespace customization
