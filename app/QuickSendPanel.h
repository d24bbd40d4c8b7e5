#pragma once

#include "app/SettingKeys.h"
#include "conversions/QuickSendFile.h"

#include <QGroupBox>
#include <QString>
#include <array>

class QLabel;
class QAction;
class LongTextLineEdit;
class QMenu;
class QuickSendButton;
class QToolButton;
class QWidget;
class Commands;

// The quick-send buttons: twelve messages, each sent by its button or its function key exactly
// as Send sends the send box; right-clicked, a button is edited in a row under them, set from the
// send box or emptied; and the buttons are imported from a file and exported to one. The group is
// hidden until its button, which the window places beside Send, shows it.
class QuickSendPanel : public QGroupBox, public SettingsOwner
{
    Q_OBJECT
public:
    // The function keys are the window's.
    QuickSendPanel(QWidget* window, Commands* commands);

    // Shows and hides the group; F1 to F12 send the buttons, shown or not.
    QToolButton* ShowButton() const { return showButton; }
    // What the send box holds, for "Set from the send box".
    void SetSendBoxMessage(const QString& message) { sendBoxMessage = message; }

    struct Button
    {
        QString name;
        // Empty for a button that sends nothing.
        QString message;
    };
    using Buttons = std::array<Button, QuickSendButtonCount>;

    const Buttons& AllButtons() const { return buttons; }
    // Replaces every button, as an import does; an edit under way is dropped.
    void SetAllButtons(const Buttons& all);

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    // A button is named and given its message together, once every key has been seen: set alone,
    // a name without its message would make the button empty.
    QStringList PutSettings(const SettingValues& values) override;

private:
    void Build();
    void Trigger(std::size_t index);
    void ShowMenu(std::size_t index, const QPoint& at);
    void StartEdit(std::size_t index);
    void ApplyEdit();
    void EndEdit();
    void SetFromSendBox(std::size_t index);
    void Set(std::size_t index, Button button);
    void Hint(const QString& text);
    void Import();
    void ImportFrom(const QString& path);
    void Export();
    void ExportTo(const QString& path);
    QString KeyName(std::size_t index) const;
    void AddSettingKeys();

    Commands* commands;
    QToolButton* showButton = nullptr;
    QString sendBoxMessage;
    SettingKeys keys;
    // The buttons as PutSettings gathers them.
    Buttons pendingButtons;
    Buttons buttons;
    std::array<QuickSendButton*, QuickSendButtonCount> buttonWidgets {};
    QLabel* hint = nullptr;
    QWidget* editor = nullptr;
    QLabel* editedKey = nullptr;
    LongTextLineEdit* nameField = nullptr;
    LongTextLineEdit* messageField = nullptr;
    std::size_t edited = 0;
    QMenu* menu = nullptr;
    QAction* emptyEntry = nullptr;
    std::size_t menuButton = 0;
};
