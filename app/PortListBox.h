#pragma once

#include "links/PortDiscovery.h"

#include <QComboBox>

// The editable port box: its list names each port by path with what identifies the device beside
// it, and is read again every time it drops down, so a port plugged in later is there. Choosing
// an entry puts only the path into the box; what is typed is never completed.
class PortListBox : public QComboBox
{
    Q_OBJECT
public:
    // What identifies an entry's device; its display text is the path alone.
    static constexpr int DescriptionRole = Qt::UserRole + 1;

    explicit PortListBox(QWidget* parent = nullptr);

    // Where ports are looked for beyond QSerialPortInfo; tests point it elsewhere.
    PortSources sources;

    // Reads the ports again. The text in the box stays as it is and no change is signalled: a port
    // open from it must not be restarted by a look at the list.
    void RefreshPorts();
    void showPopup() override;

signals:
    // An entry was chosen from the drop-down list. Stepping through the entries in the box with
    // the arrow keys or the wheel only shows them, as typing does.
    void EntryChosen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Set while the box takes a key or the wheel itself: an entry it moves to is shown, not
    // chosen.
    bool takingOwnInput = false;
};
