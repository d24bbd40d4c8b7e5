/*
 * Shows a progress bar and a Stop button while a file is sent, and keeps the path and options that
 * the dialog opens with next time. A send begins from the dialog (AskAndStart) or from a path that
 * waits for a link (StartWhenLinkUp, then LinkChanged); both end in Start, which hands the file to
 * Commands. From there the sender's signals drive the panel: Progress moves the bar and Ended
 * hides it. The options are also settings, each registered by AddSettingKeys with a reader and a
 * writer.
 */
#include "app/FileSendPanel.h"

#include "app/HandlerGuard.h"
#include "app/SendFileDialog.h"
#include "rules/TesterError.h"
#include "links/LinkSet.h"
#include "links/MessageLink.h"
#include "sending/Commands.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

FileSendPanel::FileSendPanel(FileSender* fileSender, Commands* commandSet, const LinkSet* linkSet)
    : progress(new QProgressBar)
    , stopButton(new QToolButton)
    , sender(fileSender)
    , commands(commandSet)
    , links(linkSet)
{
    setObjectName(QStringLiteral("fileSendPanel"));
    progress->setObjectName(QStringLiteral("pbSendFile"));
    progress->setRange(0, 1000);
    progress->setTextVisible(true);
    stopButton->setObjectName(QStringLiteral("btnStopSendFile"));
    stopButton->setText(QStringLiteral("Stop"));
    stopButton->setToolTip(QStringLiteral("Stop sending the file (Esc)"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(progress, 1);
    layout->addWidget(stopButton);
    hide();
    AddSettingKeys();
    BindGuarded(this, stopButton, &QToolButton::clicked, this, [this] { Stop(); });
    BindGuarded(this, sender, &FileSender::Progress, this,
        [this](qint64 sent, qint64 total, quint64 lines) { ShowProgress(sent, total, lines); });
    BindGuarded(this, sender, &FileSender::Ended, this, [this] { Ended(); });
}

void FileSendPanel::AskAndStart(const QString& checksumName)
{
    // Refused before the dialog opens, not after the user has filled it in.
    if (sender->Active())
        throw TesterError(QStringLiteral("A file is being sent: stop it first (Esc)."));
    auto* dialog = new SendFileDialog(window(), lastPath, options, checksumName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    BindGuarded(this, dialog, &QDialog::accepted, this, [this, dialog] {
        // The dialog deletes itself once closed, so its choices are copied out here. They are kept
        // before Start, which may throw: after a refused send the dialog opens again with the same
        // choices.
        options = dialog->Options();
        lastPath = dialog->Path();
        Start(lastPath);
    });
    // Window-modal and without a nested event loop: the link and the record go on meanwhile.
    dialog->open();
}

void FileSendPanel::Start(const QString& path)
{
    const CommandResult started = commands->SendFile(path, options);
    // A refusal leaves through the throw, so show() is not reached.
    if (!started.Succeeded())
        throw TesterError(started.Why());
    show();
}

void FileSendPanel::StartWhenLinkUp(const QString& path)
{
    // A path already waiting is replaced: only the last one given is sent.
    waitingPath = path;
    // The link may be up already, and then no later change would start the file, so the check is
    // made at once.
    LinkChanged();
}

void FileSendPanel::LinkChanged()
{
    if (waitingPath.isEmpty() || !links->LiveLink()->IsOpen())
        return;
    // The path is taken out before Start, so that neither a throw nor the next change of the link
    // sends the file a second time.
    const QString path = std::exchange(waitingPath, QString());
    lastPath = path;
    Start(path);
}

bool FileSendPanel::Stop() { return commands->StopFile().Succeeded(); }

void FileSendPanel::ShowProgress(qint64 sent, qint64 total, quint64 lines)
{
    // The bar counts in thousandths: 512 of 2048 bytes gives 250. Multiplying before dividing
    // keeps the fraction that whole numbers would lose, and an empty file shows a full bar instead
    // of dividing by zero.
    progress->setValue(total > 0 ? int(sent * 1000 / total) : 1000);
    const QLocale locale = QLocale::c();
    progress->setFormat(QStringLiteral("File: %1 of %2 bytes, %3 lines")
                            .arg(locale.toString(sent), locale.toString(total))
                            .arg(lines));
}

void FileSendPanel::Ended() { hide(); }

void FileSendPanel::AddSettingKeys()
{
    // The file's options live in its dialog only while it is open: they are kept by the panel.
    const auto fileOption = [this](const char* key, auto take, auto put) {
        // Both functions reach the options through the panel, so they work on its present values
        // at each call.
        keys.Add(
            QStringLiteral("sendFile/") + QLatin1String(key),
            [this, take] { return take(options); },
            [this, put](const QString& text) {
                // The writer works on a copy, so a refused text leaves the options as they were.
                FileSendOptions chosen = options;
                if (!put(chosen, text))
                    return false;
                options = chosen;
                return true;
            });
    };
    const auto fileChoice = [&fileOption](const char* key, auto member, const char* first,
                                const char* second, auto firstValue, auto secondValue) {
        // The functions passed on capture by copy, because they are called long after this
        // helper's parameters are gone.
        fileOption(
            key,
            [=](const FileSendOptions& options) {
                // Any value other than firstValue is written as second, so this suits only a
                // choice between two.
                return QLatin1String(options.*member == firstValue ? first : second);
            },
            [=](FileSendOptions& options, const QString& text) {
                if (text != QLatin1String(first) && text != QLatin1String(second))
                    return false;
                options.*member = text == QLatin1String(first) ? firstValue : secondValue;
                return true;
            });
    };
    const auto fileMilliseconds = [&fileOption](const char* key, int FileSendOptions::*member,
                                      int minimum, int maximum) {
        fileOption(
            key, [=](const FileSendOptions& options) { return QString::number(options.*member); },
            [=](FileSendOptions& options, const QString& text) {
                const std::optional<int> value = IntOf(text);
                // Text that is no number and a number out of range are refused alike. Both bounds
                // are allowed: with a minimum of 0, "0" passes and "-1" does not.
                if (!value || *value < minimum || *value > maximum)
                    return false;
                options.*member = *value;
                return true;
            });
    };
    const auto fileSwitch = [&fileOption](const char* key, bool FileSendOptions::*member) {
        fileOption(
            key, [=](const FileSendOptions& options) { return BoolText(options.*member); },
            [=](FileSendOptions& options, const QString& text) {
                const std::optional<bool> on = BoolOf(text);
                if (on)
                    options.*member = *on;
                return on.has_value();
            });
    };
    fileChoice("mode", &FileSendOptions::mode, "Raw", "Lines", FileSendOptions::Mode::Raw,
        FileSendOptions::Mode::Lines);
    fileMilliseconds(
        "byteDelayMs", &FileSendOptions::byteDelayMs, 0, FileSendOptions::LongestDelayMs);
    fileMilliseconds(
        "lineDelayMs", &FileSendOptions::lineDelayMs, 0, FileSendOptions::LongestDelayMs);
    fileOption(
        "pattern", [](const FileSendOptions& options) { return options.pattern; },
        [](FileSendOptions& options, const QString& text) {
            // Any text is taken, without a check against patternKind, which is a key of its own.
            options.pattern = text;
            return true;
        });
    using PatternKind = FileSendOptions::PatternKind;
    fileOption(
        "patternKind",
        [](const FileSendOptions& options) {
            // The names here and in the writer below must be spelt alike, or a saved kind would be
            // refused when it is read back.
            return QLatin1String(options.patternKind == PatternKind::Bytes  ? "Bytes"
                    : options.patternKind == PatternKind::RegularExpression ? "RegularExpression"
                                                                            : "Text");
        },
        [](FileSendOptions& options, const QString& text) {
            // The match is exact and minds case: "Bytes" is taken, "bytes" is refused and leaves
            // the kind as it was.
            for (const auto& [name, kind] : { std::pair { "Text", PatternKind::Text },
                     std::pair { "Bytes", PatternKind::Bytes },
                     std::pair { "RegularExpression", PatternKind::RegularExpression } })
                if (text == QLatin1String(name)) {
                    options.patternKind = kind;
                    return true;
                }
            return false;
        });
    fileMilliseconds("timeoutMs", &FileSendOptions::replyTimeoutMs,
        FileSendOptions::ShortestTimeoutMs, FileSendOptions::LongestTimeoutMs);
    fileSwitch("goOnAfterTimeout", &FileSendOptions::goOnAfterTimeout);
    fileSwitch("checksum", &FileSendOptions::checksum);
}
