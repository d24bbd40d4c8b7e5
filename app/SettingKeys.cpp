/*
 * Keeps a page's settings as a list of entries, each a key with one callback that reads the
 * control and one that sets it. The helpers for the kinds of control all go through Add, and
 * TakeInto and Put walk the list to carry text between the controls and a map. The callbacks hold
 * plain pointers, so the controls must outlive any use of the list.
 */
#include "app/SettingKeys.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

void SettingKeys::Add(
    const QString& key, std::function<QString()> take, std::function<bool(const QString&)> put)
{
    settings.push_back({ key, std::move(take), std::move(put) });
}

void SettingKeys::Field(const QString& key, QLineEdit* edit)
{
    Add(
        key, [edit] { return edit->text(); },
        [edit](const QString& text) {
            edit->setText(text);
            return true;
        });
}

void SettingKeys::EditableList(const QString& key, QComboBox* box)
{
    Add(
        key, [box] { return box->currentText(); },
        [box](const QString& text) {
            // The match is exact, case included. Choosing a found entry moves the current index
            // too, which setEditText would leave where it was.
            const int index = box->findText(text);
            if (index >= 0)
                box->setCurrentIndex(index);
            else
                box->setEditText(text);
            return true;
        });
}

void SettingKeys::FixedList(const QString& key, QComboBox* box)
{
    Add(
        key, [box] { return box->currentText(); },
        [box](const QString& text) {
            const int index = box->findText(text);
            if (index < 0)
                return false;
            box->setCurrentIndex(index);
            return true;
        });
}

void SettingKeys::Check(const QString& key, QAbstractButton* box)
{
    Add(
        key, [box] { return BoolText(box->isChecked()); },
        [box](const QString& text) {
            // Only "true" and "false" in lower case are taken: "True" or "1" leaves the button
            // alone and is refused.
            const std::optional<bool> on = BoolOf(text);
            if (on)
                box->setChecked(*on);
            return on.has_value();
        });
}

QStringList SettingKeys::Keys() const
{
    QStringList keys;
    for (const Setting& setting : settings)
        keys << setting.key;
    return keys;
}

void SettingKeys::TakeInto(SettingValues& values) const
{
    for (const Setting& setting : settings)
        values.insert(setting.key, setting.take());
}

QStringList SettingKeys::Put(const SettingValues& values) const
{
    QStringList refused;
    // Values go in by the order of adding, not the map's key order, so a setting others depend on
    // must be added first, as TcpPage does with its role.
    for (const Setting& setting : settings) {
        const auto value = values.constFind(setting.key);
        if (value != values.cend() && !setting.put(*value))
            refused << setting.key;
    }
    return refused;
}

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
    // toInt gives 0 on failure, so only ok tells "0" from "12x", an empty text or a number too big
    // for int.
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}
