#pragma once

#include "app/SettingKeys.h"
#include "conversions/TrafficLine.h"

#include <QWidget>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Commands;
class TrafficRecord;
class TrafficView;

// The traffic and what the user sets of how it is shown: the view, the time stamps and what they
// show, Clear, notes typed into the view, and the find bar under it. The display mode is the left
// column's: it is handed in.
class RecordPanel : public QWidget, public SettingsOwner
{
    Q_OBJECT
public:
    // Ctrl+F, which opens the find bar, is the window's.
    RecordPanel(QWidget* window, TrafficRecord* record, Commands* commands);

    // Clear and Time Stamp, which the window places apart from the traffic.
    QWidget* DisplayControls() const { return displayControls; }
    // Puts a row at the top of the traffic's group, over the stamps' choice.
    void PlaceAboveView(QWidget* row);

    // Empties the record and applies the display fields as they stand now.
    void ResetAll();
    // Applies the display fields as they stand now, keeping the record.
    void ApplyFields();
    void SetDisplayMode(DisplayMode mode);
    void ShowTimeStamps();

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    QStringList PutSettings(const SettingValues& values) override { return keys.Put(values); }

signals:
    // Clear was asked for: the rest of the window refreshes too.
    void Cleared();

private:
    void Build(QWidget* window);
    void ApplyDisplay();
    void ApplyStampMode();
    void NoteTyped(const QString& text);
    void FinishNote();
    void DropNote();

    TrafficRecord* record;
    Commands* commands;
    QWidget* displayControls = nullptr;
    QPushButton* clearButton = nullptr;
    QCheckBox* timeStamp = nullptr;
    QComboBox* stampMode = nullptr;
    TrafficView* view = nullptr;
    QLineEdit* note = nullptr;
    QVBoxLayout* layout = nullptr;
    SettingKeys keys;
    DisplayMode mode = DisplayMode::Text;
};
