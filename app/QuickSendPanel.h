#pragma once

#include "conversions/QuickSendFile.h"

#include <QObject>
#include <QString>
#include <array>

struct WindowUi;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QMainWindow;
class QuickSendButton;
class QWidget;
class Commands;

// The quick-send buttons: twelve messages, each sent by its button or its function key exactly
// as Send sends the send box; right-clicked, a button is edited in a row under them, set from the
// send box or emptied; and the buttons are imported from a file and exported to one.
class QuickSendPanel : public QObject
{
    Q_OBJECT
public:
    QuickSendPanel(QMainWindow* window, const WindowUi& ui, Commands* commands);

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

    QMainWindow* window;
    const WindowUi& ui;
    Commands* commands;
    Buttons buttons;
    std::array<QuickSendButton*, QuickSendButtonCount> buttonWidgets {};
    QLabel* hint = nullptr;
    QWidget* editor = nullptr;
    QLabel* editedKey = nullptr;
    QLineEdit* nameField = nullptr;
    QLineEdit* messageField = nullptr;
    std::size_t edited = 0;
    QMenu* menu = nullptr;
    QAction* emptyEntry = nullptr;
    std::size_t menuButton = 0;
};
