#include "app/WindowSettings.h"

#include "app/FileSendPanel.h"
#include "app/QuickSendPanel.h"
#include "app/TcpPage.h"
#include "app/WindowUi.h"

#include <QCheckBox>
#include <QToolButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>
#include <QTabWidget>

namespace {

QString BoolText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

std::optional<bool> BoolOf(const QString& text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<int> IntOf(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

WindowSettings::WindowSettings(QMainWindow& mainWindow, const WindowUi& ui, QuickSendPanel& quick,
    TcpPage& tcpPage, FileSendPanel& file)
    : window(mainWindow)
    , quickSend(quick)
    , fileSend(file)
{
    const auto add = [this](const char* key, std::function<QString()> take,
                         std::function<bool(const QString&)> put) {
        settings.push_back({ QLatin1String(key), std::move(take), std::move(put) });
    };
    // A field takes any text, as typing does: what it cannot use, its own rule turns into a value
    // when it is applied.
    const auto field = [&add](const char* key, QLineEdit* edit) {
        add(
            key, [edit] { return edit->text(); },
            [edit](const QString& text) {
                edit->setText(text);
                return true;
            });
    };
    const auto editableList = [&add](const char* key, QComboBox* box) {
        add(
            key, [box] { return box->currentText(); },
            [box](const QString& text) {
                const int index = box->findText(text);
                if (index >= 0)
                    box->setCurrentIndex(index);
                else
                    box->setEditText(text);
                return true;
            });
    };
    // A fixed list takes only its own entries.
    const auto fixedList = [&add](const char* key, QComboBox* box) {
        add(
            key, [box] { return box->currentText(); },
            [box](const QString& text) {
                const int index = box->findText(text);
                if (index < 0)
                    return false;
                box->setCurrentIndex(index);
                return true;
            });
    };
    const auto check = [&add](const char* key, QAbstractButton* box) {
        add(
            key, [box] { return BoolText(box->isChecked()); },
            [box](const QString& text) {
                const std::optional<bool> on = BoolOf(text);
                if (on)
                    box->setChecked(*on);
                return on.has_value();
            });
    };

    add(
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
    editableList("serial/port", ui.edtComPort);
    editableList("serial/baud", ui.edtBaud);
    editableList("serial/dataBits", ui.edtDataBits);
    editableList("serial/parity", ui.edtparity);
    editableList("serial/stopBits", ui.edtStopBits);
    editableList("serial/dtr", ui.edtDTR);
    editableList("serial/rts", ui.edtRTS);
    check("serial/ctsFlow", ui.cbCTSFlow);
    check("serial/dsrFlow", ui.cbDSRFlow);
    check("serial/reconnect", ui.chkReconnect);
    check("serial/share", ui.chkShareSerialPort);
    check("serial/byteDelay", ui.cbByteDelayed);
    field("serial/byteDelayMs", ui.edtByteDelayMs);
    // The role comes before the addresses: it decides which of them the address box shows.
    fixedList("tcp/role", ui.cbTcpRole);
    add(
        "tcp/address", [&tcpPage] { return tcpPage.ClientAddress(); },
        [&tcpPage](const QString& text) {
            tcpPage.SetClientAddress(text);
            return true;
        });
    add(
        "tcp/listenAddress", [&tcpPage] { return tcpPage.ListenAddress(); },
        [&tcpPage](const QString& text) {
            tcpPage.SetListenAddress(text);
            return true;
        });
    check("tcp/replacePeer", ui.chkTcpReplacePeer);
    field("tcp/port", ui.edtIPPort);
    fixedList("tcp/protocol", ui.cbTcpProtocol);
    check("framing/useDelimiter", ui.chkUseDelimiter);
    field("framing/delimiter", ui.edtDelimiter);
    field("framing/maxLength", ui.edtMaxLength);
    field("framing/pauseMs", ui.edtPauseMs);
    fixedList("framing/pauseFrom", ui.cbPauseFrom);
    fixedList("sending/end", ui.cbSendEnd);
    fixedList("sending/checksum", ui.cbChecksum);
    check("sending/checksumSwapBytes", ui.btnChecksumSwapBytes);
    field("repeat/times", ui.edtTimesToRepeat);
    field("repeat/delayMs", ui.edtRepeatDelay);
    add(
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
    check("display/timeStamp", ui.chkTimeStamp);
    fixedList("display/stampMode", ui.cbStampMode);

    // A button is named and given its message together: set alone, a name without its message
    // would make the button empty.
    for (std::size_t index = 0; index < QuickSendButtonCount; ++index) {
        const QString group = QStringLiteral("quickSend/F%1/").arg(index + 1);
        settings.push_back({ group + QStringLiteral("name"),
            [this, index] { return quickSend.AllButtons()[index].name; },
            [this, index](const QString& text) {
                pendingButtons[index].name = text;
                buttonsPending = true;
                return true;
            } });
        settings.push_back({ group + QStringLiteral("message"),
            [this, index] { return quickSend.AllButtons()[index].message; },
            [this, index](const QString& text) {
                pendingButtons[index].message = text;
                buttonsPending = true;
                return true;
            } });
    }

    // The file's options live in its dialog only while it is open: they are kept by the panel.
    const auto fileOption = [this](const char* key, auto take, auto put) {
        settings.push_back({ QStringLiteral("sendFile/") + QLatin1String(key),
            [this, take] { return take(fileSend.Options()); },
            [this, put](const QString& text) {
                FileSendOptions options = fileSend.Options();
                if (!put(options, text))
                    return false;
                fileSend.SetOptions(options);
                return true;
            } });
    };
    const auto fileChoice = [&fileOption](const char* key, auto member, const char* first,
                                const char* second, auto firstValue, auto secondValue) {
        fileOption(
            key,
            [=](const FileSendOptions& options) {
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
            options.pattern = text;
            return true;
        });
    using PatternKind = FileSendOptions::PatternKind;
    fileOption(
        "patternKind",
        [](const FileSendOptions& options) {
            return QLatin1String(options.patternKind == PatternKind::Bytes  ? "Bytes"
                    : options.patternKind == PatternKind::RegularExpression ? "RegularExpression"
                                                                            : "Text");
        },
        [](FileSendOptions& options, const QString& text) {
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

    // The place is the frame's, as a move sets it; a maximized window keeps the place and size it
    // comes back to.
    const auto normal = [this] {
        return window.isMaximized() ? window.normalGeometry() : QRect(window.pos(), window.size());
    };
    const auto coordinate = [this, normal](const char* key, int (QRect::*part)() const,
                                void (*apply)(QWidget&, int)) {
        settings.push_back(
            { QLatin1String(key), [normal, part] { return QString::number((normal().*part)()); },
                [this, apply](const QString& text) {
                    const std::optional<int> value = IntOf(text);
                    if (value)
                        apply(window, *value);
                    return value.has_value();
                } });
    };
    coordinate("window/x", &QRect::x, [](QWidget& w, int x) { w.move(x, w.y()); });
    coordinate("window/y", &QRect::y, [](QWidget& w, int y) { w.move(w.x(), y); });
    const auto extent = [this, normal](const char* key, int (QRect::*part)() const,
                            void (*apply)(QWidget&, int)) {
        settings.push_back(
            { QLatin1String(key), [normal, part] { return QString::number((normal().*part)()); },
                [this, apply](const QString& text) {
                    const std::optional<int> value = IntOf(text);
                    if (!value || *value <= 0)
                        return false;
                    apply(window, *value);
                    return true;
                } });
    };
    extent(
        "window/width", &QRect::width, [](QWidget& w, int width) { w.resize(width, w.height()); });
    extent("window/height", &QRect::height,
        [](QWidget& w, int height) { w.resize(w.width(), height); });
    add(
        "window/maximized", [this] { return BoolText(window.isMaximized()); },
        [this](const QString& text) {
            const std::optional<bool> on = BoolOf(text);
            if (on)
                window.setWindowState(*on ? window.windowState() | Qt::WindowMaximized
                                          : window.windowState() & ~Qt::WindowMaximized);
            return on.has_value();
        });
}

QStringList WindowSettings::Keys() const
{
    QStringList keys;
    for (const Setting& setting : settings)
        keys << setting.key;
    return keys;
}

SettingValues WindowSettings::Take() const
{
    SettingValues values;
    for (const Setting& setting : settings)
        values.insert(setting.key, setting.take());
    return values;
}

QStringList WindowSettings::Put(const SettingValues& values)
{
    pendingButtons = quickSend.AllButtons();
    buttonsPending = false;
    QStringList refused;
    for (const Setting& setting : settings) {
        const auto value = values.constFind(setting.key);
        if (value != values.cend() && !setting.put(*value))
            refused << setting.key;
    }
    if (buttonsPending)
        quickSend.SetAllButtons(pendingButtons);
    return refused;
}
