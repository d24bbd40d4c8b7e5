/*
 * Shows the traffic record in a view and passes on to the record what the user chooses about its
 * display. The check box and the combo box hold those choices themselves, while the display mode
 * is handed in through SetDisplayMode; ApplyDisplay and ApplyStampMode push them to the record.
 * Text typed in the view opens the note line, where Enter offers the note to Commands and Esc
 * drops it.
 */
#include "app/RecordPanel.h"

#include "app/ColouredTrafficModel.h"
#include "app/FindPanel.h"
#include "app/HandlerGuard.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"
#include "sending/Commands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// Build comes first, since the bindings and the settings keys need its widgets. The Clear button
// and the view's own request to clear both lead to ResetAll, so they have the same effect.
RecordPanel::RecordPanel(QWidget* window, TrafficRecord* traffic, Commands* commandSet)
    : QWidget(window)
    , record(traffic)
    , commands(commandSet)
{
    setObjectName(QStringLiteral("recordPanel"));
    Build(window);
    view->setModel(new ColouredTrafficModel(record->Model()));
    BindGuarded(this, clearButton, &QPushButton::clicked, this, [this] { ResetAll(); });
    BindGuarded(this, view, &TrafficView::ClearRequested, this, [this] { ResetAll(); });
    BindGuarded(this, timeStamp, &QCheckBox::toggled, this, [this] { ApplyDisplay(); });
    BindGuarded(
        this, stampMode, &QComboBox::currentIndexChanged, this, [this] { ApplyStampMode(); });
    BindGuarded(this, view, &TrafficView::NoteTyped, this,
        [this](const QString& text) { NoteTyped(text); });
    BindGuarded(this, view, &TrafficView::CopyRefused, this, [this](qsizetype lines) {
        ShowNoticeBox(this,
            QStringLiteral("The %1 lines selected are too many to copy at once. Select fewer, or "
                           "keep the traffic in a log.")
                .arg(lines));
    });
    // One character over the limit is let in, so that a longer note is refused rather than cut.
    note->setMaxLength(TrafficRecord::NoteLimit + 1);
    BindGuarded(this, note, &QLineEdit::returnPressed, this, [this] { FinishNote(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), note);
    // Esc drops the note only while the note line itself has the focus; elsewhere in the window
    // the key is left to others.
    escape->setContext(Qt::WidgetShortcut);
    BindGuarded(this, escape, &QShortcut::activated, this, [this] { DropNote(); });

    // Only the stamp choices are kept as this panel's settings. The display mode is not among
    // them.
    keys.Check(QStringLiteral("display/timeStamp"), timeStamp);
    keys.FixedList(QStringLiteral("display/stampMode"), stampMode);
}

void RecordPanel::Build(QWidget* window)
{
    const QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    clearButton = new QPushButton(QStringLiteral("Clear"));
    clearButton->setObjectName(QStringLiteral("btnResetAll"));
    timeStamp = new QCheckBox(QStringLiteral("Time Stamp"));
    timeStamp->setObjectName(QStringLiteral("chkTimeStamp"));
    // Check boxes of this window carry their caption on the left.
    timeStamp->setLayoutDirection(Qt::RightToLeft);
    // A child of the panel but in none of its layouts: the window fetches it through
    // DisplayControls() and places it.
    displayControls = new QWidget(this);
    auto* controlsLayout = new QVBoxLayout(displayControls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(2);
    controlsLayout->addWidget(clearButton);
    controlsLayout->addWidget(timeStamp);

    view = new TrafficView;
    view->setObjectName(QStringLiteral("reDataInOut"));
    view->setFont(fixedFont);
    note = new QLineEdit;
    note->setObjectName(QStringLiteral("edtNote"));
    note->setFont(fixedFont);
    note->setPlaceholderText(QStringLiteral("Note: Enter adds it to the traffic, Esc drops it"));
    note->hide();
    // The stamps' choice heads the view whose left column it sets.
    stampMode = new QComboBox;
    stampMode->setObjectName(QStringLiteral("cbStampMode"));
    // ApplyStampMode goes by position in this list, so a change of order here needs the same
    // change there.
    stampMode->addItems({ QStringLiteral("Time of day"), QStringLiteral("Since previous line"),
        QStringLiteral("Since last sent line") });
    stampMode->setToolTip(
        QStringLiteral("What Time Stamp shows on every line: the time of day, the time since the "
                       "line before, or for received lines the time since the first byte of the "
                       "last message sent (the reply time)"));
    auto* stampLabel = new QLabel(QStringLiteral("Stamps"));
    stampLabel->setObjectName(QStringLiteral("lblStampMode"));
    stampLabel->setBuddy(stampMode);
    auto* stampRow = new QHBoxLayout;
    stampRow->setContentsMargins(0, 0, 0, 0);
    stampRow->setSpacing(2);
    stampRow->addWidget(stampLabel);
    stampRow->addWidget(stampMode);
    stampRow->addStretch(1);
    auto* group = new QGroupBox(QStringLiteral("Data In and Out"));
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(group);
    // Kept as a member so that PlaceAboveView can insert a row at its top later.
    layout = new QVBoxLayout(group);
    layout->addLayout(stampRow);
    layout->addWidget(view);
    layout->addWidget(new FindPanel(window, view, record->Model(), fixedFont));
    layout->addWidget(note);
}

void RecordPanel::PlaceAboveView(QWidget* row)
{
    layout->insertWidget(0, row);
    // Tab goes down the group as it is laid out: the row, the stamps, then the view, although the
    // row joined the window after them.
    QList<QWidget*> order = row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    order << stampMode << view;
    // Read before the loop moves the view. Each setTabOrder puts its second widget right after its
    // first, so a row holding A and B ends as A, B, stampMode, view.
    QWidget* previous = view->previousInFocusChain();
    for (QWidget* control : order) {
        setTabOrder(previous, control);
        previous = control;
    }
}

// Cleared is emitted last, so that those who listen find the record already empty and the display
// fields applied.
void RecordPanel::ResetAll()
{
    record->Clear();
    ApplyFields();
    emit Cleared();
}

// The widgets signal only when they change, so this pushes their present state to the record even
// when nobody has touched them.
void RecordPanel::ApplyFields()
{
    ApplyDisplay();
    ApplyStampMode();
}

void RecordPanel::SetDisplayMode(DisplayMode shown)
{
    mode = shown;
    ApplyDisplay();
}

// Ticking the box reaches the record through its toggled signal; if it is ticked already, nothing
// happens.
void RecordPanel::ShowTimeStamps() { timeStamp->setChecked(true); }

void RecordPanel::ApplyDisplay() { record->SetDisplay(mode, timeStamp->isChecked()); }

void RecordPanel::ApplyStampMode()
{
    const int index = stampMode->currentIndex();
    // No selection, index -1, counts as the time of day, like index 0.
    record->SetStampMode(index == 1 ? StampMode::SincePreviousLine
            : index == 2            ? StampMode::SinceLastSent
                                    : StampMode::TimeOfDay);
}

// Inserts at the cursor rather than replacing the text, so what is typed in the view while a note
// is open joins that note. Line breaks have to go first, since the field holds a single line.
void RecordPanel::NoteTyped(const QString& text)
{
    note->show();
    // With this focus reason the field keeps its text unselected. A Tab reason would select it
    // all, and the insert would overwrite the note.
    note->setFocus(Qt::OtherFocusReason);
    note->insert(TrafficRecord::AsOneLine(text));
}

void RecordPanel::FinishNote()
{
    const CommandResult added = commands->AddNote(note->text());
    if (!added.Succeeded()) {
        // The note stays open to be shortened; nothing of it is added.
        ShowNoticeBox(this, added.Why());
        return;
    }
    DropNote();
}

// Ends a note after it was added as well as on Esc. The text is cleared because NoteTyped would
// otherwise insert the next note into the old one, and the focus returns to the view so that
// typing there can start another.
void RecordPanel::DropNote()
{
    note->clear();
    note->hide();
    view->setFocus(Qt::OtherFocusReason);
}
