#include "app/TcpPage.h"

#include "app/ControlBuilders.h"
#include "app/HandlerGuard.h"
#include "app/ModemLinesRow.h"
#include "rules/TesterError.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

TcpPage::TcpPage(QWidget* mainWindow, TcpController* link, TrafficRecord* record, QWidget* parent)
    : QWidget(parent)
    , window(mainWindow)
    , tcp(link)
{
    setObjectName(QStringLiteral("TabTCPIP"));
    BuildControls();
    // Each field counts once it is left or Enter is pressed in it, never at each key: a port
    // half typed is another server.
    const auto commitAddress = [this] { ApplyAddress(); };
    const auto commitPort = [this] {
        ApplyPort();
        emit StatusChanged();
    };
    OnLeave(window, edtIPAddress, commitAddress);
    OnLeave(window, edtIPPort, commitPort);
    BindGuarded(window, edtIPAddress, &QLineEdit::returnPressed, this, commitAddress);
    BindGuarded(window, edtIPPort, &QLineEdit::returnPressed, this, commitPort);
    BindGuarded(window, cbTcpRole, &QComboBox::currentIndexChanged, this, [this] { FollowRole(); });
    BindGuarded(window, chkTcpReplacePeer, &QCheckBox::toggled, this,
        [this](bool replace) { tcp->SetReplacePeer(replace); });
    BindGuarded(window, btnTCPIPNotConnected, &QToolButton::clicked, this, [this] {
        // The attempt under way is dropped before the fields are taken: the next attempt starts
        // once, at the endpoint both fields give, not on the way at a new address and the old port.
        if (tcp->AttemptUnderWay())
            tcp->Disconnect();
        ApplyAddress();
        ApplyPort();
        tcp->Connect();
    });
    BindGuarded(window, btnTCPIPConnected, &QToolButton::clicked, this, [this] {
        // Closed first: a new port taken while connected would move the connection there.
        tcp->Disconnect();
        ApplyAddress();
        ApplyPort();
        emit StatusChanged();
    });
    BindGuarded(window, cbTcpProtocol, &QComboBox::currentIndexChanged, this, [this](int index) {
        tcp->SetProtocol(
            index == 1 ? TcpController::Protocol::Rfc2217 : TcpController::Protocol::RawTcp);
        emit StatusChanged();
    });
    BindGuarded(window, tcp, &TcpController::Connecting, this, [this](const QString& target) {
        // A name has no address until it has been looked up: the status names what was typed.
        emit StatusTextChanged(QStringLiteral("Connecting to: %1").arg(target));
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
    BindKeys();
}

void TcpPage::BuildControls()
{
    lblTcpRole = Named(new QLabel(QStringLiteral("Role")), "lblTcpRole");
    cbTcpRole = Named(new QComboBox, "cbTcpRole");
    cbTcpRole->addItems({ QStringLiteral("Client"), QStringLiteral("Server") });
    cbTcpRole->setToolTip(QStringLiteral(
        "Client connects to the address and port; Server listens on them for a device to call in"));
    chkTcpReplacePeer =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("New peer replaces")), "chkTcpReplacePeer"));
    chkTcpReplacePeer->setToolTip(
        QStringLiteral("As a server, one peer is served at a time: a second one takes the first "
                       "one's place when this is on, and is closed at once when it is off"));
    lblTCPIPAddress = Named(new QLabel(QStringLiteral("IP Address / Name")), "lblTCPIPAddress");
    edtIPAddress = Named(new QLineEdit(QStringLiteral("localhost")), "edtIPAddress");
    lblIPPort = Named(new QLabel(QStringLiteral("Port")), "lblIPPort");
    edtIPPort = Named(new QLineEdit(QStringLiteral("3040")), "edtIPPort");
    btnTCPIPNotConnected = Lamp("btnTCPIPNotConnected", QColor(255, 0, 0));
    btnTCPIPConnected = Lamp("btnTCPIPConnected", QColor(0, 255, 0));
    btnTCPIPConnected->setVisible(false);
    auto* tcpipSettings = new QWidget;
    auto* tcpipLayout = new QVBoxLayout(tcpipSettings);
    auto* tcpRoleRow = new QHBoxLayout;
    tcpRoleRow->addWidget(lblTcpRole);
    tcpRoleRow->addWidget(cbTcpRole, 1);
    tcpipLayout->addLayout(tcpRoleRow);
    tcpipLayout->addWidget(chkTcpReplacePeer);
    tcpipLayout->addWidget(lblTCPIPAddress);
    tcpipLayout->addWidget(edtIPAddress);
    tcpipLayout->addWidget(lblIPPort);
    tcpipLayout->addWidget(edtIPPort);
    lblTcpProtocol = Named(new QLabel(QStringLiteral("Protocol")), "lblTcpProtocol");
    cbTcpProtocol = Named(new QComboBox, "cbTcpProtocol");
    cbTcpProtocol->addItems({ QStringLiteral("Raw TCP"), QStringLiteral("RFC 2217") });
    cbTcpProtocol->setToolTip(
        QStringLiteral("Raw TCP carries the bytes as they are. RFC 2217 speaks Telnet with a "
                       "serial-over-network server and sets its port as the Serial page says"));
    auto* tcpProtocolRow = new QHBoxLayout;
    tcpProtocolRow->addWidget(lblTcpProtocol);
    tcpProtocolRow->addWidget(cbTcpProtocol, 1);
    tcpipLayout->addLayout(tcpProtocolRow);
    lampRow = new QHBoxLayout;
    lampRow->addWidget(btnTCPIPNotConnected);
    lampRow->addWidget(btnTCPIPConnected);
    lampRow->addStretch();
    tcpipLayout->addLayout(lampRow);
    tcpipLayout->addStretch();
    // A click on the lamp must not hand the focus to the area: the port box would be left, and
    // its port taken, before the lamp acts.
    ScrollingPage(this, tcpipSettings)->setFocusPolicy(Qt::NoFocus);
}

void TcpPage::BindKeys()
{
    // The role comes before the addresses: it decides which of them the address box shows.
    keys.FixedList("tcp/role", cbTcpRole);
    keys.Add(
        "tcp/address", [this] { return ClientAddress(); },
        [this](const QString& text) {
            SetClientAddress(text);
            return true;
        });
    keys.Add(
        "tcp/listenAddress", [this] { return ListenAddress(); },
        [this](const QString& text) {
            SetListenAddress(text);
            return true;
        });
    keys.Check("tcp/replacePeer", chkTcpReplacePeer);
    keys.Field("tcp/port", edtIPPort);
    keys.FixedList("tcp/protocol", cbTcpProtocol);
}

void TcpPage::SetLamp(bool connected)
{
    btnTCPIPConnected->setVisible(connected);
    btnTCPIPNotConnected->setVisible(!connected);
}

void TcpPage::HoldModemLines(ModemLinesRow& row) { row.MoveInto(lampRow, 2); }

void TcpPage::FollowRole()
{
    const bool server = cbTcpRole->currentIndex() == 1;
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
    const QString shown = edtIPAddress->text();
    edtIPAddress->setText(hiddenAddress);
    hiddenAddress = shown;
    serverShown = server;
    lblTCPIPAddress->setText(
        server ? QStringLiteral("Listen on address") : QStringLiteral("IP Address / Name"));
    // A device that calls in speaks no Telnet: the protocol is a client's choice, kept for when
    // the page is a client again.
    cbTcpProtocol->setEnabled(!server);
}

void TcpPage::ShowEndpoint()
{
    const bool server = tcp->CurrentRole() == TcpController::Role::Server;
    if (server != serverShown) {
        // The link has its role already: the box only shows it.
        const QSignalBlocker quiet(cbTcpRole);
        cbTcpRole->setCurrentIndex(server ? 1 : 0);
        ShowRole(server);
    }
    if (!server)
        edtIPAddress->setText(tcp->Target());
    edtIPPort->setText(QString::number(tcp->Port()));
    emit StatusChanged();
}

QString TcpPage::ClientAddress() const
{
    return serverShown ? hiddenAddress : edtIPAddress->text();
}

void TcpPage::SetClientAddress(const QString& text)
{
    if (serverShown)
        hiddenAddress = text;
    else
        edtIPAddress->setText(text);
}

QString TcpPage::ListenAddress() const
{
    return serverShown ? edtIPAddress->text() : hiddenAddress;
}

void TcpPage::SetListenAddress(const QString& text)
{
    if (serverShown)
        edtIPAddress->setText(text);
    else
        hiddenAddress = text;
}

void TcpPage::ApplyAddress()
{
    const QString text = edtIPAddress->text();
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

void TcpPage::ApplyPort() { edtIPPort->setText(QString::number(tcp->SetPort(edtIPPort->text()))); }
