#pragma once
// The player picker: a searchable list of every player loaded in the game,
// for when the screen cannot say who is shown. The main window and the
// overlay share it; it takes the look of the window that opens it, and its
// texts are fixed English.
#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>

#include "ui/workers.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class VisarroClient;

class PickerDialog : public QDialog {
    Q_OBJECT
public:
    // At most this many rows are shown; the search still covers every player.
    static constexpr int MAX_ROWS = 2000;

    PickerDialog(std::shared_ptr<const VisarroClient> client, PlayerList players, QWidget* parent);
    ~PickerDialog() override;

    // The chosen (id, name) once the dialog was accepted.
    std::optional<std::pair<std::uint32_t, QString>> picked;

private:
    friend class TstPicker;
    void _fill(const PlayerList& players);
    void _filter();
    void _rescan();
    void _on_rescanned(const PlayerList& players);
    void _choose();

    std::shared_ptr<const VisarroClient> _client;
    PlayerList _players;
    QLineEdit* _search = nullptr;
    QLabel* _count = nullptr;
    QListWidget* _list = nullptr;
    QPushButton* _rescan_btn = nullptr;
    QPointer<PlayersWorker> _rescan_worker;
};
