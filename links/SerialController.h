#pragma once

#include "links/MessageLink.h"
#include "links/ModemLines.h"
#include "links/SerialPortComponent.h"

#include <QFutureWatcher>
#include <QString>
#include <QTimer>
#include <optional>

class ModemLineWatch;
class PortReturnWatch;
class SerialWriter;

// The serial link: opening the port after the settle delay, its settings, restarting it, writing
// with a watchdog, reconnecting to a device that comes back, and watching its modem lines. What
// happens is told by signals; the window shows it.
class SerialController : public MessageLink
{
    Q_OBJECT
public:
    // What an open uses: the line's settings, and where stable device names are found.
    struct OpenRequest
    {
        SerialPortComponent::Settings settings;
        QString byIdDirectory = QStringLiteral("/dev/serial/by-id");
    };

    explicit SerialController(QObject* parent = nullptr);
    ~SerialController() override;

    // Closes the port and opens it again after the settle delay; OpenDue asks for the settings
    // then.
    void Restart();
    // Closes the port and opens it with request after the settle delay, whatever the window's
    // fields say.
    void OpenAfterSettle(const OpenRequest& request);
    // Opens the port now with request; why it failed is told by OpenNoteChanged.
    void Open(const OpenRequest& request);
    // Closes the port; an open waiting for its delay is called off, and so is a wait for a lost
    // port to return.
    void Close() override;
    bool Connected() const;
    bool OpenPending() const;
    void SetReconnect(bool reconnect);
    bool WaitingForPort() const;
    // The time-out of a write: constant plus perByte for each byte of the message.
    void SetWriteTimeout(int constantMs, int perByteMs);
    const SerialPortComponent& Port() const { return *ComPort1; }
    // The open port as the user names it: path, rate and "8N1", and RTS/CTS when it is on.
    QString LineDescription() const;

    bool IsOpen() const override { return Connected(); }
    bool Engaged() const override { return Connected() || OpenPending() || WaitingForPort(); }
    QString NotOpenText() const override;
    WriteStart Write(std::span<const std::uint8_t> bytes) override;
    qint64 CancelWrites() override;
    qint64 Read(std::uint8_t* buffer, qint64 maximum) override;

signals:
    // The settle delay after a click or a change has passed: answer with Open().
    void OpenDue();
    // An open is made with settings: whoever shows them shows these from now on.
    void SettingsChosen(const SerialPortComponent::Settings& settings);
    // The port is about to be closed or restarted: the writes under way end with it.
    void AboutToClose();
    // The port closed with bytes handed over that had not left the driver: they were dropped.
    void Unsent(qint64 bytes);
    // Why the port is not open, or what Reconnect waits for; empty when there is nothing to say.
    void OpenNoteChanged(const QString& note);
    // The port went away while open; it is closed.
    void Lost(const QString& message);
    void ModemLinesChanged(const std::optional<ModemLineState>& lines);
    // The line error counts since the port opened, in words; empty where the driver keeps none.
    void LineErrorsChanged(const QString& text);

private:
    void OnPortLost(const QString& message);
    void OnWriteFailed(int errorNumber, qint64 taken);
    void Opened(const QString& path, const QString& byIdDirectory);
    // Writes and watches the modem lines on the port just opened, with its settings.
    void AttachOpenPort();
    // What an open failure is looked into with.
    struct FailureProbe
    {
        QString path;
        QSerialPort::SerialPortError error = QSerialPort::NoError;
        // What is said until the system has been asked.
        QString systemText;
        // Another program holds the port's lock: the question is who.
        bool locked = false;
    };
    // What is asked about the failure of the open that gave facts.
    FailureProbe ProbeFor(const QString& path, const OpenFailureFacts& facts) const;
    // Finds out off the UI thread why the open failed, and says it when the answer comes.
    void ExplainFailure(const FailureProbe& probe);
    void StartProbe(const FailureProbe& probe);
    // The name is a copy: the watch forgets its own once it stops.
    void OnReturnDue(QString port);

    SerialPortComponent* ComPort1 = nullptr;
    SerialWriter* writer = nullptr;
    ModemLineWatch* modemLines = nullptr;
    PortReturnWatch* portReturn = nullptr;
    QTimer* tmrPortOpen = nullptr;
    QFutureWatcher<OpenFailureFacts> failureProbe;
    // The device the open port came from: its stable name where it has one, else its path.
    QString openPortIdentity;
    bool reconnect = false;
    // The open under way follows a restart of a port that was open: it reopens with new settings.
    bool reopening = false;
    // What the open after the settle delay uses, when it was given rather than asked for.
    std::optional<OpenRequest> chosenRequest;
    // A failure that came while the probe looked into an earlier one.
    std::optional<FailureProbe> nextProbe;
    // The failure last explained while Reconnect waits: the same one is not looked into again.
    QString lastProbedFailure;
    // What the system said about that failure; empty until it has answered.
    QString lastFailureExplained;
    // Drops what waits to go on the port about to close, and says how much it was.
    void DropUnsent();
    // Stops Reconnect's wait, and clears what it said.
    void StopWaiting();
};
