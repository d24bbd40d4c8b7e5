#include "app/WindowSettings.h"

#include "app/FileSendPanel.h"
#include "app/QuickSendPanel.h"
#include "app/WindowUi.h"

#include <QCheckBox>
#include <QToolButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>

WindowSettings::WindowSettings(
    QMainWindow& mainWindow, const WindowUi& ui, QuickSendPanel& quick, FileSendPanel& file)
    : window(mainWindow)
    , quickSend(quick)
    , fileSend(file)
{
    rest.FixedList("sending/checksum", ui.cbChecksum);
    rest.Check("sending/checksumSwapBytes", ui.btnChecksumSwapBytes);
    rest.Field("repeat/times", ui.edtTimesToRepeat);
    rest.Field("repeat/delayMs", ui.edtRepeatDelay);
    rest.Check("display/timeStamp", ui.chkTimeStamp);
    rest.FixedList("display/stampMode", ui.cbStampMode);

    // A button is named and given its message together: set alone, a name without its message
    // would make the button empty.
    for (std::size_t index = 0; index < QuickSendButtonCount; ++index) {
        const QString group = QStringLiteral("quickSend/F%1/").arg(index + 1);
        rest.Add(
            group + QStringLiteral("name"),
            [this, index] { return quickSend.AllButtons()[index].name; },
            [this, index](const QString& text) {
                pendingButtons[index].name = text;
                buttonsPending = true;
                return true;
            });
        rest.Add(
            group + QStringLiteral("message"),
            [this, index] { return quickSend.AllButtons()[index].message; },
            [this, index](const QString& text) {
                pendingButtons[index].message = text;
                buttonsPending = true;
                return true;
            });
    }

    // The file's options live in its dialog only while it is open: they are kept by the panel.
    const auto fileOption = [this](const char* key, auto take, auto put) {
        rest.Add(
            QStringLiteral("sendFile/") + QLatin1String(key),
            [this, take] { return take(fileSend.Options()); },
            [this, put](const QString& text) {
                FileSendOptions options = fileSend.Options();
                if (!put(options, text))
                    return false;
                fileSend.SetOptions(options);
                return true;
            });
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
    pendingButtons = quickSend.AllButtons();
    buttonsPending = false;
    QStringList refused = rest.Put(values);
    for (SettingsOwner* owner : owners)
        refused << owner->PutSettings(values);
    if (buttonsPending)
        quickSend.SetAllButtons(pendingButtons);
    return refused;
}
