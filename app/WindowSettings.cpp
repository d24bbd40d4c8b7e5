#include "app/WindowSettings.h"

#include "app/TcpPage.h"
#include "app/WindowUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>
#include <QTabWidget>

WindowSettings::WindowSettings(QMainWindow& mainWindow, const WindowUi& ui, TcpPage& tcpPage)
    : window(mainWindow)
{
    rest.Add(
        "link/page",
        [&ui] {
            return ui.pgcConnection->currentWidget() == ui.tabSerial ? QStringLiteral("Serial")
                                                                     : QStringLiteral("TCPIP");
        },
        [&ui](const QString& text) {
            if (text != QLatin1String("Serial") && text != QLatin1String("TCPIP"))
                return false;
            ui.pgcConnection->setCurrentWidget(
                text == QLatin1String("Serial") ? ui.tabSerial : ui.TabTCPIP);
            return true;
        });
    rest.EditableList("serial/port", ui.edtComPort);
    rest.EditableList("serial/baud", ui.edtBaud);
    rest.EditableList("serial/dataBits", ui.edtDataBits);
    rest.EditableList("serial/parity", ui.edtparity);
    rest.EditableList("serial/stopBits", ui.edtStopBits);
    rest.EditableList("serial/dtr", ui.edtDTR);
    rest.EditableList("serial/rts", ui.edtRTS);
    rest.Check("serial/ctsFlow", ui.cbCTSFlow);
    rest.Check("serial/dsrFlow", ui.cbDSRFlow);
    rest.Check("serial/reconnect", ui.chkReconnect);
    rest.Check("serial/share", ui.chkShareSerialPort);
    rest.Check("serial/byteDelay", ui.cbByteDelayed);
    rest.Field("serial/byteDelayMs", ui.edtByteDelayMs);
    // The role comes before the addresses: it decides which of them the address box shows.
    rest.FixedList("tcp/role", ui.cbTcpRole);
    rest.Add(
        "tcp/address", [&tcpPage] { return tcpPage.ClientAddress(); },
        [&tcpPage](const QString& text) {
            tcpPage.SetClientAddress(text);
            return true;
        });
    rest.Add(
        "tcp/listenAddress", [&tcpPage] { return tcpPage.ListenAddress(); },
        [&tcpPage](const QString& text) {
            tcpPage.SetListenAddress(text);
            return true;
        });
    rest.Check("tcp/replacePeer", ui.chkTcpReplacePeer);
    rest.Field("tcp/port", ui.edtIPPort);
    rest.FixedList("tcp/protocol", ui.cbTcpProtocol);
    rest.Check("framing/useDelimiter", ui.chkUseDelimiter);
    rest.Field("framing/delimiter", ui.edtDelimiter);
    rest.Field("framing/maxLength", ui.edtMaxLength);
    rest.Field("framing/pauseMs", ui.edtPauseMs);
    rest.FixedList("framing/pauseFrom", ui.cbPauseFrom);
    rest.FixedList("sending/end", ui.cbSendEnd);
    rest.Add(
        "display/mode",
        [&ui] {
            return ui.rdbDecimal->isChecked() ? QStringLiteral("Decimal")
                : ui.rdbHex->isChecked()      ? QStringLiteral("Hex")
                                              : QStringLiteral("Text");
        },
        [&ui](const QString& text) {
            for (QRadioButton* mode : { ui.rdbText, ui.rdbHex, ui.rdbDecimal }) {
                if (mode->text() == text) {
                    mode->setChecked(true);
                    return true;
                }
            }
            return false;
        });

    // The place is the frame's, as a move sets it; a maximized window keeps the place and size it
    // comes back to.
    const auto normal = [this] {
        return window.isMaximized() ? window.normalGeometry() : QRect(window.pos(), window.size());
    };
    const auto coordinate = [this, normal](const char* key, int (QRect::*part)() const,
                                void (*apply)(QWidget&, int)) {
        rest.Add(
            QLatin1String(key), [normal, part] { return QString::number((normal().*part)()); },
            [this, apply](const QString& text) {
                const std::optional<int> value = IntOf(text);
                if (value)
                    apply(window, *value);
                return value.has_value();
            });
    };
    coordinate("window/x", &QRect::x, [](QWidget& w, int x) { w.move(x, w.y()); });
    coordinate("window/y", &QRect::y, [](QWidget& w, int y) { w.move(w.x(), y); });
    const auto extent = [this, normal](const char* key, int (QRect::*part)() const,
                            void (*apply)(QWidget&, int)) {
        rest.Add(
            QLatin1String(key), [normal, part] { return QString::number((normal().*part)()); },
            [this, apply](const QString& text) {
                const std::optional<int> value = IntOf(text);
                if (!value || *value <= 0)
                    return false;
                apply(window, *value);
                return true;
            });
    };
    extent(
        "window/width", &QRect::width, [](QWidget& w, int width) { w.resize(width, w.height()); });
    extent("window/height", &QRect::height,
        [](QWidget& w, int height) { w.resize(w.width(), height); });
    rest.Add(
        "window/maximized", [this] { return BoolText(window.isMaximized()); },
        [this](const QString& text) {
            const std::optional<bool> on = BoolOf(text);
            if (on)
                window.setWindowState(*on ? window.windowState() | Qt::WindowMaximized
                                          : window.windowState() & ~Qt::WindowMaximized);
            return on.has_value();
        });
}

void WindowSettings::AddOwner(SettingsOwner& owner) { owners.push_back(&owner); }

QStringList WindowSettings::Keys() const
{
    QStringList keys = rest.Keys();
    for (const SettingsOwner* owner : owners)
        keys << owner->SettingNames();
    return keys;
}

SettingValues WindowSettings::Take() const
{
    SettingValues values;
    rest.TakeInto(values);
    for (const SettingsOwner* owner : owners)
        owner->TakeSettings(values);
    return values;
}

QStringList WindowSettings::Put(const SettingValues& values)
{
    QStringList refused = rest.Put(values);
    for (SettingsOwner* owner : owners)
        refused << owner->PutSettings(values);
    return refused;
}
