/*
 * Builds the find bar's controls, gives each an object name and a place in one row, and leaves the
 * pointers in the window's ui structure. No signal is connected here, so the controls do nothing
 * until the caller binds them.
 */
#include "app/FindBar.h"

#include "app/WindowUi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Returns the pointer it was given, with its own type kept, so a control can be made, named and
// stored in one expression.
template <typename Widget> Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

QWidget* BuildFindBar(WindowUi& ui, const QFont& patternFont)
{
    ui.findBar = Named(new QWidget, "findBar");
    ui.edtFind = Named(new QLineEdit, "edtFind");
    // Patterns are written in the view's own tokens: the same font keeps them alike.
    ui.edtFind->setFont(patternFont);
    ui.edtFind->setPlaceholderText(QStringLiteral("Find: Enter next, Shift+Enter previous"));
    ui.edtFind->setToolTip(
        QStringLiteral("Text as the lines show it; with Bytes, bytes as Data To Send takes them "
                       "({0D 0A} or [13 10]). Enter or F3: next match; Shift+Enter or Shift+F3: "
                       "previous; Esc closes the bar"));
    ui.chkFindCase = Named(new QCheckBox(QStringLiteral("Case")), "chkFindCase");
    ui.chkFindCase->setToolTip(QStringLiteral("Letters match only in the case typed"));
    ui.chkFindBytes = Named(new QCheckBox(QStringLiteral("Bytes")), "chkFindBytes");
    ui.chkFindBytes->setToolTip(
        QStringLiteral("Find the bytes the pattern stands for, whatever each line's mode"));
    ui.chkFindFilter = Named(new QCheckBox(QStringLiteral("Only matches")), "chkFindFilter");
    ui.chkFindFilter->setToolTip(
        QStringLiteral("Show only the matching lines while the bar is open; lines that come and "
                       "match are shown too"));
    ui.lblFindCount = Named(new QLabel, "lblFindCount");
    // The controls are made without a parent; adding them to this layout makes the bar their
    // owner. The bar itself has no parent yet, so the caller must give it one.
    auto* layout = new QHBoxLayout(ui.findBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui.edtFind, 1);
    layout->addWidget(ui.chkFindCase);
    layout->addWidget(ui.chkFindBytes);
    layout->addWidget(ui.chkFindFilter);
    layout->addWidget(ui.lblFindCount);
    // A child hidden explicitly stays hidden when its window is shown, so the bar waits for its
    // own show.
    ui.findBar->hide();
    return ui.findBar;
}
