#pragma once

#include "app/SettingsFile.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;

// The settings a page keeps between runs, each a key and how its value is taken from the page and
// put back, as the user would set it. A page builds one over its own controls; the window only
// gathers the pages'.
class SettingKeys
{
public:
    // Takes the value as text; says whether it was taken.
    void Add(
        const QString& key, std::function<QString()> take, std::function<bool(const QString&)> put);
    // A field takes any text, as typing does: what it cannot use, its own rule turns into a value
    // when it is applied.
    void Field(const QString& key, QLineEdit* edit);
    void EditableList(const QString& key, QComboBox* box);
    // A fixed list takes only its own entries.
    void FixedList(const QString& key, QComboBox* box);
    void Check(const QString& key, QAbstractButton* box);

    QStringList Keys() const;
    void TakeInto(SettingValues& values) const;
    // Puts each value into the page; a key missing from values is left as it is. Gives the keys
    // whose values were not taken, which are left as they are too.
    QStringList Put(const SettingValues& values) const;

private:
    struct Setting
    {
        QString key;
        std::function<QString()> take;
        std::function<bool(const QString&)> put;
    };
    std::vector<Setting> settings;
};

// What pages and panels that keep settings offer the window.
class SettingsOwner
{
public:
    virtual ~SettingsOwner() = default;
    virtual QStringList SettingNames() const = 0;
    virtual void TakeSettings(SettingValues& values) const = 0;
    // Gives the keys whose values were not taken.
    virtual QStringList PutSettings(const SettingValues& values) = 0;
};

QString BoolText(bool on);
std::optional<bool> BoolOf(const QString& text);
std::optional<int> IntOf(const QString& text);
