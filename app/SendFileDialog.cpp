/*
 * Shows a path and a set of file send options in widgets and reads them back from there on
 * request, so no second copy of the choices is kept. The constructor fills and lays out the form,
 * then ties the mode and the path to FollowMode, which decides what can be edited and whether Send
 * can be pressed. The options passed in are never changed: Path and Options report what the
 * widgets hold, whether the dialog was accepted or not.
 */
#include "app/SendFileDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

template <typename Widget> Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QSpinBox* Milliseconds(const char* name, int minimum, int maximum, int value)
{
    auto* box = Named(new QSpinBox, name);
    // The range comes before the value: a spin box starts with a maximum of 99 and cuts what lies
    // outside, so 500 set first would stay at 99.
    box->setRange(minimum, maximum);
    box->setSuffix(QStringLiteral(" ms"));
    box->setValue(value);
    return box;
}

} // namespace

SendFileDialog::SendFileDialog(QWidget* parent, const QString& path, const FileSendOptions& options,
    const QString& checksumName)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSendFile"));
    setWindowTitle(QStringLiteral("Send file"));
    edtSendFilePath = Named(new QLineEdit(path), "edtSendFilePath");
    auto* browse = Named(new QPushButton(QStringLiteral("Browse\u2026")), "btnSendFileBrowse");
    connect(browse, &QPushButton::clicked, this, &SendFileDialog::Browse);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edtSendFilePath, 1);
    pathRow->addWidget(browse);

    rdbSendFileRaw = Named(new QRadioButton(QStringLiteral("As it is")), "rdbSendFileRaw");
    rdbSendFileLines = Named(
        new QRadioButton(QStringLiteral("Line by line, paced by the device")), "rdbSendFileLines");
    (options.mode == FileSendOptions::Mode::Raw ? rdbSendFileRaw : rdbSendFileLines)
        ->setChecked(true);
    edtSendFileByteDelay = Milliseconds(
        "edtSendFileByteDelay", 0, FileSendOptions::LongestDelayMs, options.byteDelayMs);
    edtSendFileLineDelay = Milliseconds(
        "edtSendFileLineDelay", 0, FileSendOptions::LongestDelayMs, options.lineDelayMs);
    edtSendFilePattern = Named(new QLineEdit(options.pattern), "edtSendFilePattern");
    edtSendFilePattern->setPlaceholderText(QStringLiteral("empty: any received line"));
    cbSendFilePatternKind = Named(new QComboBox, "cbSendFilePatternKind");
    // In the order of FileSendOptions::PatternKind.
    cbSendFilePatternKind->addItems(
        { QStringLiteral("Text"), QStringLiteral("Bytes"), QStringLiteral("Regular expression") });
    cbSendFilePatternKind->setCurrentIndex(int(options.patternKind));
    cbSendFilePatternKind->setToolTip(QStringLiteral(
        "Looked for in what is received after each line, across line ends.\n"
        "Text: the characters as they are, case counting.\n"
        "Bytes: in the send box's syntax, {3E} or [62] for \">\", [cr] or {0D} for CR.\n"
        "Regular expression: over the received bytes as Latin-1 text, \\r for CR, "
        "^ the first byte after the line."));
    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(edtSendFilePattern, 1);
    patternRow->addWidget(cbSendFilePatternKind);
    // Unlike the delays, the time-out has a minimum of its own: a value passed in below it is
    // raised to it, and Options then returns the raised one.
    edtSendFileTimeout = Milliseconds("edtSendFileTimeout", FileSendOptions::ShortestTimeoutMs,
        FileSendOptions::LongestTimeoutMs, options.replyTimeoutMs);
    chkSendFileGoOn =
        Named(new QCheckBox(QStringLiteral("Go on after the time-out")), "chkSendFileGoOn");
    chkSendFileGoOn->setChecked(options.goOnAfterTimeout);
    chkSendFileChecksum =
        Named(new QCheckBox(QStringLiteral("Append the checksum (%1)").arg(checksumName)),
            "chkSendFileChecksum");
    chkSendFileChecksum->setChecked(options.checksum);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File"), pathRow);
    form->addRow(rdbSendFileRaw);
    form->addRow(QStringLiteral("Byte delay"), edtSendFileByteDelay);
    form->addRow(QStringLiteral("Line delay"), edtSendFileLineDelay);
    form->addRow(rdbSendFileLines);
    form->addRow(QStringLiteral("Reply pattern"), patternRow);
    form->addRow(QStringLiteral("Time-out"), edtSendFileTimeout);
    form->addRow(chkSendFileGoOn);
    form->addRow(chkSendFileChecksum);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnSendFileOk"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Send"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Giving the dialog its layout makes it the parent of the widgets above, which were made
    // without one, and so it deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // One button is enough to watch: toggled comes both when it is checked and when it is cleared
    // in favour of the other.
    connect(rdbSendFileRaw, &QRadioButton::toggled, this, &SendFileDialog::FollowMode);
    // textChanged also comes when Browse sets the text, so a chosen file enables Send.
    connect(edtSendFilePath, &QLineEdit::textChanged, this, &SendFileDialog::FollowMode);
    // Nothing has signalled since the connections were made, so the first state is set by hand.
    FollowMode();
}

// Looks at the widgets rather than at a signal's argument, so that both signals and the
// constructor can call it.
void SendFileDialog::FollowMode()
{
    const bool raw = rdbSendFileRaw->isChecked();
    edtSendFileByteDelay->setEnabled(raw);
    edtSendFileLineDelay->setEnabled(raw);
    for (QWidget* lines : std::initializer_list<QWidget*> { edtSendFilePattern,
             cbSendFilePatternKind, edtSendFileTimeout, chkSendFileGoOn, chkSendFileChecksum })
        lines->setEnabled(!raw);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!edtSendFilePath->text().isEmpty());
}

void SendFileDialog::Browse()
{
    // The file dialog starts from the path typed so far. Cancelled, it returns an empty string,
    // and the path is left as it was.
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("File to send"), edtSendFilePath->text());
    if (!chosen.isEmpty())
        edtSendFilePath->setText(chosen);
}

QString SendFileDialog::Path() const { return edtSendFilePath->text(); }

// Disabled fields are read as well, so the settings of the mode not chosen come back too instead
// of falling to defaults.
FileSendOptions SendFileDialog::Options() const
{
    FileSendOptions options;
    options.mode =
        rdbSendFileRaw->isChecked() ? FileSendOptions::Mode::Raw : FileSendOptions::Mode::Lines;
    options.byteDelayMs = edtSendFileByteDelay->value();
    options.lineDelayMs = edtSendFileLineDelay->value();
    options.pattern = edtSendFilePattern->text();
    // Undoes the cast made in the constructor, so the list and PatternKind must keep the same
    // order.
    options.patternKind = FileSendOptions::PatternKind(cbSendFilePatternKind->currentIndex());
    options.replyTimeoutMs = edtSendFileTimeout->value();
    options.goOnAfterTimeout = chkSendFileGoOn->isChecked();
    options.checksum = chkSendFileChecksum->isChecked();
    return options;
}
