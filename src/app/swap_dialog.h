#pragma once
// The swap dialog: every player with faces in the saved-faces folder, each
// saved picture of the chosen one, and the install of any of them in place
// of the face the game has now. Several players can be swapped in one visit.
#include <QDialog>
#include <QList>
#include <QPair>
#include <memory>

#include "client/face_library.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class VisarroClient;

namespace swap_dialog {

using Entries = QList<QPair<qint64, face_library::GeneratedPlayer>>;

// The name, or "UID <id>" for a player without one.
QString _display_name(qint64 uid, const face_library::GeneratedPlayer& player);

// The entries in sort mode "first", "last" or "date"; equal keys keep their
// order, and entries without a name (without variants for "date") go last.
Entries _sorted(Entries entries, const QString& mode);

}  // namespace swap_dialog

class SwapDialog : public QDialog {
    Q_OBJECT
public:
    SwapDialog(std::shared_ptr<const VisarroClient> client, QWidget* parent);

private:
    friend class TstSwapDialog;
    void _fill();
    void _show_variants(const QListWidgetItem* item);
    void _clear_grid();
    void _grid_message(const QString& text);
    void _use(qint64 uid, const QString& path);

    std::shared_ptr<const VisarroClient> _client;
    swap_dialog::Entries _entries;
    QLineEdit* _search = nullptr;
    QComboBox* _sort = nullptr;
    QListWidget* _list = nullptr;
    QGridLayout* _grid = nullptr;
};
