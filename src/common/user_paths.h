#pragma once
// Every per-user path of the system. No other module builds one by hand.
//
// The application folder is %APPDATA%\FM26Visarro when APPDATA is set; on
// Linux without APPDATA it is $XDG_CONFIG_HOME/FM26Visarro (~/.config by
// default). The face library lives under the user's Documents folder
// (%USERPROFILE%\Documents, else the home folder's Documents).
#include <QString>

namespace user_paths {

QString app_data_dir();             // .../FM26Visarro
QString config_file();              // config.json
QString corrupt_copy_file();        // config.json.corrupt
QString previous_edition_config();  // .../FM24Visarro/config.json
QString log_dir();                  // logs
QString bridge_file();              // current_player.txt
QString manifest_file();            // installed.json
QString override_file();            // fm_target.json
QString face_library_dir();         // Documents/VO26 DA Direv

}  // namespace user_paths
