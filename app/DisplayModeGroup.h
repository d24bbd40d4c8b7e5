#pragma once

#include "app/SettingKeys.h"
#include "conversions/TrafficLine.h"

#include <QWidget>

class QGroupBox;
class QRadioButton;

// How the traffic is shown: as text, as hex or as decimal byte values.
class DisplayModeGroup : public QWidget, public SettingsOwner
{
    Q_OBJECT
public:
    explicit DisplayModeGroup(QWidget* parent = nullptr);

    DisplayMode Mode() const;
    // Checks the mode's button; a new mode is said by ModeChanged.
    void SetMode(DisplayMode mode);

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    QStringList PutSettings(const SettingValues& values) override { return keys.Put(values); }

signals:
    void ModeChanged(DisplayMode mode);

private:
    QGroupBox* rdgSendType;
    QRadioButton* rdbText;
    QRadioButton* rdbHex;
    QRadioButton* rdbDecimal;
    SettingKeys keys;
};
