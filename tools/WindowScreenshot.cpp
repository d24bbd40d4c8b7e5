// Renders the tester window offscreen, after a short session with a device over TCP on 127.0.0.1,
// into the PNG file named on the command line: the picture the README shows.
#include "app/ApplicationIdentity.h"
#include "app/CommandLine.h"
#include "app/PlimtorTesterForm.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// A control or working object of the window, found by its object name.
template <typename Object> Object& Named(const TfrmRS232Tester& window, const char* name)
{
    auto* object = window.findChild<Object*>(QLatin1String(name));
    if (!object)
        qFatal("the window has no %s", name);
    return *object;
}

// What the sample device answers to each message, by the message's first bytes.
QByteArray Answer(const QByteArray& message)
{
    if (message.startsWith("ZON 1"))
        return "ZON 1 OK\r";
    if (message.startsWith("STATUS?"))
        return "STATUS READY 23.5C\r";
    if (message.startsWith("\x02"))
        return QByteArray("\x06\x10\x00\x2A\x0D", 5);
    return "ERR\r";
}

// A device on 127.0.0.1 that answers every message ending in CR.
class SampleDevice : public QObject
{
public:
    SampleDevice()
    {
        // The window's own default port where it is free, so that the picture shows the usual.
        if (!server.listen(QHostAddress::LocalHost, 3040))
            server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                pending += socket->readAll();
                qsizetype end = 0;
                while ((end = pending.indexOf('\r')) >= 0) {
                    socket->write(Answer(pending.left(end)));
                    pending.remove(0, end + 1);
                }
            });
        });
    }
    int Port() const { return server.serverPort(); }

private:
    QTcpServer server;
    QByteArray pending;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    IdentifyApplication();
    // The window reads and writes its history in the current directory and its settings in the
    // desktop's configuration folder: neither the user's, so the picture shows the defaults.
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(directory.filePath(QStringLiteral("config"))));

    SampleDevice device;
    TfrmRS232Tester window;
    const CommandLine commandLine = ParseCommandLine({ "plimtor-tester", "--tcp",
        QStringLiteral("127.0.0.1:%1").arg(device.Port()), "--timestamp" });
    ApplyStartOptions(window, commandLine.options);
    window.show();
    const TcpController& tcp = Named<TcpController>(window, "tcpController");
    const TrafficRecord& record = Named<TrafficRecord>(window, "trafficRecord");
    const QLabel& linkPanel = Named<QLabel>(window, "sbLinkPanel");
    auto& sendBox = Named<QComboBox>(window, "edtToData");
    auto& sendButton = Named<QPushButton>(window, "btnSend");

    // Each step waits for the one before to be seen in the window.
    const QStringList messages { "ZON 1", "STATUS?", "{02 10 00 2A}" };
    int sent = 0;
    QDeadlineTimer deadline(15000);
    QTimer pace;
    int status = 1;
    QObject::connect(&pace, &QTimer::timeout, &window, [&] {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the sample session did not finish\n");
            application.exit(1);
            return;
        }
        if (!tcp.Connected() || !record.ModelComplete())
            return;
        // A message and its answer make two lines.
        const int lines = record.Model()->rowCount();
        if (lines < 2 * sent)
            return;
        if (sent < messages.size()) {
            sendBox.setEditText(messages[sent++]);
            sendButton.click();
            return;
        }
        // The link panel counts a few times a second: the picture waits for it to have counted
        // every byte of the session. The messages went out before their answers came, so the
        // count of those sent is whole by then too.
        if (!linkPanel.text().endsWith(QStringLiteral("received %1 B").arg(record.BytesRead())))
            return;
        // Left in the send box, to show the line under it naming a rule.
        sendBox.setEditText(QStringLiteral("SET LEVEL [300]"));
        window.activateWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        status = window.grab().save(output, "PNG") ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        application.exit(status);
    });
    pace.start(50);
    application.exec();
    return status;
}
