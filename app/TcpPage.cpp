#include "app/TcpPage.h"

#include "app/HandlerGuard.h"
#include "app/WindowUi.h"
#include "core/TesterError.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolButton>

TcpPage::TcpPage(
    QMainWindow* mainWindow, const WindowUi& windowUi, TcpController* link, TrafficRecord* record)
    : QObject(mainWindow)
    , window(mainWindow)
    , ui(windowUi)
    , tcp(link)
{
    OnLeave(window, ui.edtIPAddress, [this] { ApplyAddress(); });
    OnLeave(window, ui.edtIPPort, [this] {
        ApplyPort();
        emit StatusChanged();
    });
    BindGuarded(window, ui.btnTCPIPNotConnected, &QToolButton::clicked, this, [this] {
        ApplyAddress();
        ApplyPort();
        tcp->Connect();
    });
    BindGuarded(window, ui.btnTCPIPConnected, &QToolButton::clicked, this, [this] {
        ApplyAddress();
        ApplyPort();
        tcp->Disconnect();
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

void TcpPage::ApplyAddress() { tcp->SetAddress(ui.edtIPAddress->text()); }

void TcpPage::ApplyPort()
{
    ui.edtIPPort->setText(QString::number(tcp->SetPort(ui.edtIPPort->text())));
}
