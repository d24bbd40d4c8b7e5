#pragma once

#include "app/SettingKeys.h"
#include "conversions/ReceiveFramer.h"
#include "sending/MessageEncoding.h"

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// How received bytes are cut into lines (the delimiter, the longest line, the pause that shows a
// line without its end) and what ends a message sent. Each field counts once it is left; a text
// it cannot use becomes the value it stands for, shown back in the field.
class FramingGroup : public QWidget, public SettingsOwner
{
    Q_OBJECT
public:
    // Boxes about the fields are shown over window.
    explicit FramingGroup(QWidget* window, QWidget* parent = nullptr);

    // Applies every field as it stands now, each said by its signal.
    void ApplyFields();
    FramingSettings Framing() const { return framing; }
    SendEnd SendEndChoice() const;

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    QStringList PutSettings(const SettingValues& values) override { return keys.Put(values); }

signals:
    void FramingChanged(const FramingSettings& framing);
    void PauseMsChanged(std::int32_t milliseconds);
    void PauseFromChanged(PauseFrom from);
    void SendEndChanged(SendEnd end);

private:
    QGroupBox* gbDelimiter;
    void ApplyUseDelimiter();
    void ApplyDelimiter();
    void ApplyMaxLength();
    void ApplyPauseMs();
    void ApplyPauseFrom();

    QCheckBox* chkUseDelimiter;
    QLabel* Label1;
    QLineEdit* edtDelimiter;
    QLabel* Label2;
    QLineEdit* edtMaxLength;
    // How long a line without its end waits before it is shown, in milliseconds.
    QLabel* lblPauseMs;
    QLineEdit* edtPauseMs;
    QLabel* lblPauseFrom;
    QComboBox* cbPauseFrom;
    // What ends a sent message: the delimiter (framing received lines too), or an end of its own.
    QLabel* lblSendEnd;
    QComboBox* cbSendEnd;
    FramingSettings framing;
    SettingKeys keys;
};
