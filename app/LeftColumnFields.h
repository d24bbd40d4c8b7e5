#pragma once

#include "conversions/ReceiveFramer.h"
#include "conversions/TrafficLine.h"
#include "sending/MessageEncoding.h"

#include <QObject>
#include <cstdint>
#include <optional>

struct WindowUi;
class QWidget;

// The fields of the left column that the pages take as values: the display mode, the framing and
// the pause, the send end and the byte delay. It reads them as the user leaves them, writes back
// what was made of them, and gives each as a typed value.
class LeftColumnFields : public QObject
{
    Q_OBJECT
public:
    LeftColumnFields(QWidget* window, const WindowUi& ui);

    // Gives every value as the fields hold it now.
    void Apply();
    DisplayMode Mode() const;
    void ShowMode(DisplayMode mode);
    // Raises TesterError when the byte delay field holds no whole number.
    std::int32_t ByteDelayMs() const;
    bool ByteDelayOn() const;
    // Shows the byte delay as it was taken.
    void ShowByteDelayMs(std::int32_t milliseconds);

signals:
    void ModeChanged(DisplayMode mode);
    void FramingChanged(const FramingSettings& framing);
    void PauseFromChanged(PauseFrom from);
    void PauseMsChanged(std::int32_t milliseconds);
    void SendEndChanged(SendEnd end);
    void ByteDelayOnChanged(bool on);
    // The byte delay field was left.
    void ByteDelayEdited();

private:
    void ApplyUseDelimiter();
    void ApplyDelimiter();
    void ApplyMaxLength();
    void ApplyPauseFrom();
    void ApplyPauseMs();
    void ApplySendEnd();

    const WindowUi& ui;
    FramingSettings framing;
};
