/*
 * Keeps a name and a message for each function key and hands the message to Commands when its
 * button or key is pressed. Every change to a button, whether typed in the editor row, taken from
 * the send box, imported or restored from settings, ends in Set, the one place that writes the
 * buttons array, so label and tooltip stay in step with it. The constructor runs Build first
 * because Set needs the widgets. Import and export ask for a path and do their work in the
 * callback that receives it.
 */
#include "app/QuickSendPanel.h"

#include "app/HandlerGuard.h"
#include "app/LongTextLineEdit.h"
#include "app/QuickSendButton.h"
#include "app/QuickSendFileDialog.h"
#include "app/QuickSendFileIo.h"
#include "sending/Commands.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>

namespace {

constexpr int ButtonsPerRow = 6;
// A name taken from a message is its start: enough to tell buttons apart in a row.
constexpr qsizetype NameFromMessageLength = 12;
// The tooltip shows a long message's start; the editor holds it whole.
constexpr qsizetype TooltipMessageLength = 200;

// The message is cut first and tidied after, so the name may be shorter than the limit. Control
// characters become spaces, and simplified() then trims the ends and joins runs of spaces:
// "AT\r\nOK" gives "AT OK". A message of nothing but control characters gives an empty name, and
// Set then labels the button with its key.
QString NameFromMessage(const QString& message)
{
    QString name = message.left(NameFromMessageLength);
    for (QChar& character : name)
        if (character.category() == QChar::Other_Control)
            character = u' ';
    return name.simplified();
}

} // namespace

QuickSendPanel::QuickSendPanel(QWidget* window, Commands* commandSet)
    : QGroupBox(QStringLiteral("Quick Send"), window)
    , commands(commandSet)
{
    setObjectName(QStringLiteral("gbQuickSend"));
    // An explicit hide keeps the group closed when the window is shown, which matches showButton
    // starting unchecked.
    hide();
    // Made without a parent: it belongs to no widget until the window takes it through
    // ShowButton() and places it.
    showButton = new QToolButton;
    showButton->setObjectName(QStringLiteral("btnQuickSendPanel"));
    showButton->setText(QStringLiteral("F1…"));
    showButton->setCheckable(true);
    showButton->setToolTip(
        QStringLiteral("Show the quick-send buttons; F1 to F12 send them, shown or not"));
    Build();
    // Index 0 is F1 and index 11 is F12: the Qt key codes follow one another, so adding the index
    // to Key_F1 gives the key. The handlers capture the index by value because the loop variable
    // is gone when they run.
    for (std::size_t index = 0; index < buttonWidgets.size(); ++index) {
        Set(index, {});
        BindGuarded(this, buttonWidgets[index], &QPushButton::clicked, this,
            [this, index] { Trigger(index); });
        BindGuarded(this, buttonWidgets[index], &QWidget::customContextMenuRequested, this,
            [this, index](const QPoint& at) { ShowMenu(index, at); });
        // The window's own shortcut, not the application's: a focused control that takes the key
        // (by accepting its ShortcutOverride) keeps it, as a find bar does with F3.
        // On the window, not on this group: a hidden widget's shortcuts never fire.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1 + int(index)), window);
        shortcut->setContext(Qt::WindowShortcut);
        BindGuarded(this, shortcut, &QShortcut::activated, this, [this, index] { Trigger(index); });
    }
    // The group's visibility follows the check state, so code that wants the panel open calls
    // showButton->setChecked(true) rather than show(); otherwise the button would be out of step
    // with the group.
    BindGuarded(
        this, showButton, &QToolButton::toggled, this, [this](bool shown) { setVisible(shown); });
    AddSettingKeys();
}

// Gives every button two keys, such as "quickSend/F1/name" and "quickSend/F1/message". The getters
// read buttons but the setters write pendingButtons, so nothing set through a key shows until
// PutSettings hands the gathered buttons to SetAllButtons. A text over its limit returns false and
// leaves the pending value alone; one exactly at the limit is taken.
void QuickSendPanel::AddSettingKeys()
{
    for (std::size_t index = 0; index < QuickSendButtonCount; ++index) {
        const QString group = QStringLiteral("quickSend/F%1/").arg(index + 1);
        keys.Add(
            group + QStringLiteral("name"), [this, index] { return buttons[index].name; },
            [this, index](const QString& text) {
                if (qsizetype(QuickSendNameLimit) < text.size())
                    return false;
                pendingButtons[index].name = text;
                return true;
            });
        keys.Add(
            group + QStringLiteral("message"), [this, index] { return buttons[index].message; },
            [this, index](const QString& text) {
                if (qsizetype(QuickSendMessageLimit) < text.size())
                    return false;
                pendingButtons[index].message = text;
                return true;
            });
    }
}

QStringList QuickSendPanel::PutSettings(const SettingValues& values)
{
    // Starting from the present buttons lets a partial set of values work: with only
    // "quickSend/F3/name" given, F3 keeps its message and the other buttons stay as they are.
    pendingButtons = buttons;
    const QStringList refused = keys.Put(values);
    const QStringList names = keys.Keys();
    // Values that hold none of this panel's keys must not reach SetAllButtons, which would drop an
    // edit under way for nothing.
    if (std::any_of(names.cbegin(), names.cend(),
            [&values](const QString& key) { return values.contains(key); }))
        SetAllButtons(pendingButtons);
    return refused;
}

// Stacks the rows of buttons, the file row and the editor row in one grid. The widgets are made
// without a parent and become children of the group as the layouts take them.
void QuickSendPanel::Build()
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);
    for (std::size_t index = 0; index < buttonWidgets.size(); ++index) {
        auto* button = new QuickSendButton;
        button->setObjectName(QStringLiteral("btnQuickSend%1").arg(index + 1));
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        buttonWidgets[index] = button;
        layout->addWidget(button, int(index) / ButtonsPerRow, int(index) % ButtonsPerRow);
    }
    // Rounds up, so that a part-filled row counts too: twelve buttons give (12 + 6 - 1) / 6 = 2,
    // which puts the file row at grid row 2 and the editor at row 3.
    const int rows = int(buttonWidgets.size() + ButtonsPerRow - 1) / ButtonsPerRow;

    auto* importButton = new QPushButton(QStringLiteral("Import…"));
    importButton->setObjectName(QStringLiteral("btnQuickImport"));
    importButton->setToolTip(QStringLiteral("Replace the buttons with those of a file"));
    auto* exportButton = new QPushButton(QStringLiteral("Export…"));
    exportButton->setObjectName(QStringLiteral("btnQuickExport"));
    exportButton->setToolTip(QStringLiteral("Save the buttons to a file"));
    hint = new QLabel;
    hint->setObjectName(QStringLiteral("lblQuickSendHint"));
    // A long hint is cut rather than widening the window; its tooltip holds it whole.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(importButton);
    fileRow->addWidget(exportButton);
    fileRow->addWidget(hint, 1);
    layout->addLayout(fileRow, rows, 0, 1, ButtonsPerRow);
    BindGuarded(this, importButton, &QPushButton::clicked, this, [this] { Import(); });
    BindGuarded(this, exportButton, &QPushButton::clicked, this, [this] { Export(); });

    // One editor row serves all the buttons; the member edited says whose texts it holds.
    editor = new QWidget;
    editor->setObjectName(QStringLiteral("quickSendEditor"));
    editedKey = new QLabel;
    editedKey->setObjectName(QStringLiteral("lblQuickEditKey"));
    nameField = new LongTextLineEdit;
    nameField->setObjectName(QStringLiteral("edtQuickName"));
    nameField->setPlaceholderText(QStringLiteral("Name"));
    // The fields stop at the same limits that the settings keys check, so ApplyEdit needs no
    // length check of its own.
    nameField->setMaxLength(int(QuickSendNameLimit));
    messageField = new LongTextLineEdit;
    messageField->setObjectName(QStringLiteral("edtQuickMessage"));
    messageField->setPlaceholderText(
        QStringLiteral("Message, as in the send box (at most %1 characters)")
            .arg(QuickSendMessageLimit));
    messageField->setToolTip(
        QStringLiteral("A button's message has at most %1 characters: more is not taken")
            .arg(QuickSendMessageLimit));
    messageField->setMaxLength(int(QuickSendMessageLimit));
    auto* apply = new QPushButton(QStringLiteral("OK"));
    apply->setObjectName(QStringLiteral("btnQuickEditOk"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("btnQuickEditCancel"));
    auto* editorLayout = new QHBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(editedKey);
    editorLayout->addWidget(nameField, 1);
    editorLayout->addWidget(messageField, 3);
    editorLayout->addWidget(apply);
    editorLayout->addWidget(cancel);
    editor->hide();
    layout->addWidget(editor, rows + 1, 0, 1, ButtonsPerRow);
    for (QLineEdit* field : { nameField, messageField })
        BindGuarded(this, field, &QLineEdit::returnPressed, this, [this] { ApplyEdit(); });
    BindGuarded(this, apply, &QPushButton::clicked, this, [this] { ApplyEdit(); });
    BindGuarded(this, cancel, &QPushButton::clicked, this, [this] { EndEdit(); });
    // Esc in the editor drops the edit, before the window would take it to stop a repeat run.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), editor);
    // The focus is in the row's fields or buttons rather than on the row itself, so the shortcut
    // has to cover the children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    BindGuarded(this, escape, &QShortcut::activated, this, [this] { EndEdit(); });
}

QString QuickSendPanel::KeyName(std::size_t index) const
{
    return QStringLiteral("F%1").arg(index + 1);
}

// Both the button's click and its function key come here, so they behave alike whether or not the
// group is shown.
void QuickSendPanel::Trigger(std::size_t index)
{
    const Button& button = buttons[index];
    if (button.message.isEmpty()) {
        // An empty button is said where it is: the panel opens to show it.
        showButton->setChecked(true);
        Hint(QStringLiteral("%1 is empty: right-click it to set it").arg(KeyName(index)));
        // The button can still be invisible here if a widget above the group is hidden; the
        // tooltip is placed only beside a button that is on screen.
        if (buttonWidgets[index]->isVisible())
            QToolTip::showText(buttonWidgets[index]->mapToGlobal(QPoint(0, 0)),
                buttonWidgets[index]->toolTip(), buttonWidgets[index]);
        return;
    }
    // Clears what an earlier press or a refused setting left in the hint.
    Hint({});
    // What the scheduler refuses it says by its signals, in the boxes the window shows.
    commands->Send(button.message);
}

void QuickSendPanel::ShowMenu(std::size_t index, const QPoint& at)
{
    // One menu, kept: its entries are for the button last right-clicked.
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("quickSendMenu"));
        // Each handler is copied into its action, which outlives this call. The action reads
        // menuButton when it is chosen, not when it is made, and so one set of entries serves
        // every button.
        const auto entry = [this](const QString& text, auto handler) {
            return menu->addAction(
                text, this, [this, handler] { RunGuarded(this, [&] { handler(menuButton); }); });
        };
        entry(QStringLiteral("Edit…"), [this](std::size_t button) { StartEdit(button); });
        entry(QStringLiteral("Set from the send box"),
            [this](std::size_t button) { SetFromSendBox(button); });
        emptyEntry =
            entry(QStringLiteral("Empty"), [this](std::size_t button) { Set(button, {}); });
    }
    // Set before popup(), which returns at once: an entry may be chosen any time after.
    menuButton = index;
    emptyEntry->setEnabled(!buttons[index].message.isEmpty());
    // Not exec(): the menu does not hold the window's events while it is open.
    menu->popup(buttonWidgets[index]->mapToGlobal(at));
}

// Starting on another button while the row is open replaces both texts; what was typed for the
// first button is dropped without being applied.
void QuickSendPanel::StartEdit(std::size_t index)
{
    edited = index;
    editedKey->setText(KeyName(index));
    nameField->SetTextInFittingFont(buttons[index].name);
    messageField->SetTextInFittingFont(buttons[index].message);
    editor->show();
    nameField->setFocus();
    nameField->selectAll();
}

// An empty name is taken from the message, so "ATZ" without a name is labelled "ATZ". Emptying the
// message empties the button, since Set then clears the name as well.
void QuickSendPanel::ApplyEdit()
{
    Button button { nameField->text(), messageField->text() };
    if (button.name.isEmpty())
        button.name = NameFromMessage(button.message);
    Set(edited, std::move(button));
    EndEdit();
}

void QuickSendPanel::EndEdit()
{
    // Asked before hiding, because hiding the row moves the focus out of it. Only a focus that was
    // in the row goes to the edited button, so a call with no edit open, as SetAllButtons may
    // make, leaves the focus where it is.
    const bool hadFocus = editor->isAncestorOf(QApplication::focusWidget());
    editor->hide();
    if (hadFocus)
        buttonWidgets[edited]->setFocus();
}

// Works on the text last handed in by SetSendBoxMessage. An empty or overlong text changes nothing
// and is explained in the hint; it is neither cut nor used to empty the button.
void QuickSendPanel::SetFromSendBox(std::size_t index)
{
    const QString message = sendBoxMessage;
    if (message.isEmpty()) {
        Hint(QStringLiteral("The send box is empty: %1 is left as it was").arg(KeyName(index)));
        return;
    }
    if (qsizetype(QuickSendMessageLimit) < message.size()) {
        Hint(QStringLiteral("The send box holds %1 characters, more than a button's %2: %3 is left "
                            "as it was")
                 .arg(message.size())
                 .arg(QuickSendMessageLimit)
                 .arg(KeyName(index)));
        return;
    }
    Set(index, { NameFromMessage(message), message });
}

// Keeps the rule that an empty message goes with an empty name, which lets the other methods test
// the message alone. Both the stored button and its widget are updated here, so buttonWidgets must
// be filled before the first call.
void QuickSendPanel::Set(std::size_t index, Button button)
{
    // A button without a message is empty, whatever its name was.
    if (button.message.isEmpty())
        button.name.clear();
    buttons[index] = std::move(button);
    QuickSendButton* widget = buttonWidgets[index];
    const Button& shown = buttons[index];
    if (shown.message.isEmpty()) {
        widget->SetLabel(KeyName(index));
        widget->setToolTip(QStringLiteral("%1 is empty: right-click it and choose Edit… or Set "
                                          "from the send box")
                               .arg(KeyName(index)));
        return;
    }
    // Once a button has a message, an older hint such as "F3 is empty" no longer holds. Emptying a
    // button returns above and leaves the hint alone.
    Hint({});
    // A message can arrive without a name, for example from settings that hold only the message
    // key; the button then shows its key.
    widget->SetLabel(shown.name.isEmpty() ? KeyName(index) : shown.name);
    // A message of 200 characters is shown whole; one of 201 loses its last and gains the
    // ellipsis.
    QString message = shown.message.left(TooltipMessageLength);
    if (message.size() < shown.message.size())
        message += u'…';
    widget->setToolTip(QStringLiteral("%1 sends: %2").arg(KeyName(index), message));
}

void QuickSendPanel::Hint(const QString& text)
{
    hint->setText(text);
    hint->setToolTip(text);
}

void QuickSendPanel::SetAllButtons(const Buttons& all)
{
    // The edit is dropped first, so that a later OK cannot write the old texts over a button just
    // replaced.
    EndEdit();
    for (std::size_t index = 0; index < all.size(); ++index)
        Set(index, all[index]);
}

void QuickSendPanel::Import()
{
    AskForQuickSendFile(this, QuickSendFileUse::Import,
        [this](const QString& path) { RunGuarded(this, [&] { ImportFrom(path); }); });
}

void QuickSendPanel::ImportFrom(const QString& path)
{
    // Read whole before any button changes: a bad file leaves every button as it was.
    const QuickSendItems read = ReadQuickSendFile(path);
    // Drops an edit under way, whose texts belong to a button about to be replaced. Unlike
    // EndEdit, it does not pass the focus to that button.
    editor->hide();
    // Entries go by position, the first to F1, and one with an empty message empties its button:
    // an import replaces the buttons and does not merge with them.
    for (std::size_t index = 0; index < read.size(); ++index)
        Set(index,
            { QString::fromStdString(read[index].name),
                QString::fromStdString(read[index].message) });
    showButton->setChecked(true);
}

void QuickSendPanel::Export()
{
    AskForQuickSendFile(this, QuickSendFileUse::Export,
        [this](const QString& path) { RunGuarded(this, [&] { ExportTo(path); }); });
}

// Every button is written at its own index, the empty ones too, so that reading the file back
// gives each message to the same key. The texts are converted to UTF-8, which ImportFrom converts
// back.
void QuickSendPanel::ExportTo(const QString& path)
{
    QuickSendItems written;
    for (std::size_t index = 0; index < buttons.size(); ++index)
        written[index] = { buttons[index].name.toStdString(),
            buttons[index].message.toStdString() };
    WriteQuickSendFile(path, written);
}
