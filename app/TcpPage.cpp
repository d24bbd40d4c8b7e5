#include "app/TcpPage.h"

#include "app/HandlerGuard.h"
#include "app/WindowUi.h"
#include "rules/TesterError.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QToolButton>

TcpPage::TcpPage(
    QMainWindow* mainWindow, const WindowUi& windowUi, TcpController* link, TrafficRecord* record)
    : QObject(mainWindow)
    , window(mainWindow)
    , ui(windowUi)
    , tcp(link)
{
    // Each field counts once it is left or Enter is pressed in it, never at each key: a port
    // half typed is another server.
    const auto commitAddress = [this] { ApplyAddress(); };
    const auto commitPort = [this] {
        ApplyPort();
        emit StatusChanged();
    };
    OnLeave(window, ui.edtIPAddress, commitAddress);
    OnLeave(window, ui.edtIPPort, commitPort);
    BindGuarded(window, ui.edtIPAddress, &QLineEdit::returnPressed, this, commitAddress);
    BindGuarded(window, ui.edtIPPort, &QLineEdit::returnPressed, this, commitPort);
    BindGuarded(
        window, ui.cbTcpRole, &QComboBox::currentIndexChanged, this, [this] { FollowRole(); });
    BindGuarded(window, ui.chkTcpReplacePeer, &QCheckBox::toggled, this,
        [this](bool replace) { tcp->SetReplacePeer(replace); });
    BindGuarded(window, ui.btnTCPIPNotConnected, &QToolButton::clicked, this, [this] {
        // The attempt under way is dropped before the fields are taken: the next attempt starts
        // once, at the endpoint both fields give, not on the way at a new address and the old port.
        if (tcp->AttemptUnderWay())
            tcp->Disconnect();
        ApplyAddress();
        ApplyPort();
        tcp->Connect();
    });
    BindGuarded(window, ui.btnTCPIPConnected, &QToolButton::clicked, this, [this] {
        // Closed first: a new port taken while connected would move the connection there.
        tcp->Disconnect();
        ApplyAddress();
        ApplyPort();
        emit StatusChanged();
    });
    BindGuarded(window, ui.cbTcpProtocol, &QComboBox::currentIndexChanged, this, [this](int index) {
        tcp->SetProtocol(
            index == 1 ? TcpController::Protocol::Rfc2217 : TcpController::Protocol::RawTcp);
        emit StatusChanged();
    });
    BindGuarded(window, tcp, &TcpController::Connecting, this, [this](const QString& target) {
        // A name has no address until it has been looked up: the status names what was typed.
        ui.sbMainPanel0->setText(QStringLiteral("Connecting to: %1").arg(target));
    });
    BindGuarded(window, tcp, &TcpController::StatusChanged, this, [this] { emit StatusChanged(); });
    BindGuarded(window, tcp, &TcpController::Unsent, this, [record](qint64 bytes) {
        record->AddNote(QStringLiteral("%1 bytes not sent").arg(bytes));
    });
    BindGuarded(
        window, tcp, &TcpController::Error, this, [this](int errorCode, const QString& message) {
            emit StatusChanged();
            emit Failed();
            if (errorCode == 0)
                throw TesterError(message);
            throw TesterError(QStringLiteral("Asynchronous socket error %1").arg(errorCode));
        });
}

void TcpPage::FollowRole()
{
    const bool server = ui.cbTcpRole->currentIndex() == 1;
    if (server == serverShown)
        return;
    // The link of the old role closes before the box takes the other address, which must not move
    // it.
    tcp->SetRole(server ? TcpController::Role::Server : TcpController::Role::Client);
    ShowRole(server);
    ApplyAddress();
    emit StatusChanged();
}

void TcpPage::ShowRole(bool server)
{
    const QString shown = ui.edtIPAddress->text();
    ui.edtIPAddress->setText(hiddenAddress);
    hiddenAddress = shown;
    serverShown = server;
    ui.lblTCPIPAddress->setText(
        server ? QStringLiteral("Listen on address") : QStringLiteral("IP Address / Name"));
    // A device that calls in speaks no Telnet: the protocol is a client's choice, kept for when
    // the page is a client again.
    ui.cbTcpProtocol->setEnabled(!server);
}

void TcpPage::ShowEndpoint()
{
    const bool server = tcp->CurrentRole() == TcpController::Role::Server;
    if (server != serverShown) {
        // The link has its role already: the box only shows it.
        const QSignalBlocker quiet(ui.cbTcpRole);
        ui.cbTcpRole->setCurrentIndex(server ? 1 : 0);
        ShowRole(server);
    }
    if (!server)
        ui.edtIPAddress->setText(tcp->Target());
    ui.edtIPPort->setText(QString::number(tcp->Port()));
    emit StatusChanged();
}

QString TcpPage::ClientAddress() const
{
    return serverShown ? hiddenAddress : ui.edtIPAddress->text();
}

void TcpPage::SetClientAddress(const QString& text)
{
    if (serverShown)
        hiddenAddress = text;
    else
        ui.edtIPAddress->setText(text);
}

QString TcpPage::ListenAddress() const
{
    return serverShown ? ui.edtIPAddress->text() : hiddenAddress;
}

void TcpPage::SetListenAddress(const QString& text)
{
    if (serverShown)
        ui.edtIPAddress->setText(text);
    else
        hiddenAddress = text;
}

void TcpPage::ApplyAddress()
{
    const QString text = ui.edtIPAddress->text();
    // Empty means any address to a server, and is kept as it is to a client.
    if (serverShown) {
        tcp->SetListenAddress(text);
        return;
    }
    // The address in use again is no change: the connection stays up.
    if (text.isEmpty() || text == tcp->Target())
        return;
    tcp->SetAddress(text);
}

void TcpPage::ApplyPort()
{
    ui.edtIPPort->setText(QString::number(tcp->SetPort(ui.edtIPPort->text())));
}
