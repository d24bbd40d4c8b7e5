#include "links/PortReturnWatch.h"

#include <QFileInfo>

PortReturnWatch::PortReturnWatch(QObject* parent)
    : QObject(parent)
{
    tmrReconnect.setObjectName(QStringLiteral("tmrReconnect"));
    tmrReconnect.setParent(this);
    tmrReconnect.setInterval(250);
    connect(&tmrReconnect, &QTimer::timeout, this, &PortReturnWatch::OnTick);
}

void PortReturnWatch::Start(const QString& device)
{
    port = device;
    tmrReconnect.start();
}

void PortReturnWatch::Stop()
{
    tmrReconnect.stop();
    port.clear();
}

void PortReturnWatch::OnTick()
{
    // A link that leads nowhere is a device not back yet; trying it would only fail.
    if (QFileInfo::exists(port))
        emit Due(port);
}
