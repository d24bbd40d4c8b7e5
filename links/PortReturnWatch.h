#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Reconnect's wait for a lost device: four times a second it looks whether the device is there
// again, and says so with Due until told to stop.
class PortReturnWatch : public QObject
{
    Q_OBJECT
public:
    explicit PortReturnWatch(QObject* parent = nullptr);

    void Start(const QString& port);
    void Stop();
    bool Waiting() const { return !port.isEmpty(); }
    const QString& Port() const { return port; }

signals:
    // The device's path leads somewhere again: it may be opened.
    void Due(const QString& port);

private:
    void OnTick();

    QTimer tmrReconnect;
    QString port;
};
