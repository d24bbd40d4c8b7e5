#pragma once

#include "sending/FileSender.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// Asks which file to send and how: as it is with its delays, or line by line with the reply
// pattern, the time-out and the checksum.
class SendFileDialog : public QDialog
{
    Q_OBJECT
public:
    // checksumName: the window's checksum choice, which the file's lines may take.
    SendFileDialog(QWidget* parent, const QString& path, const FileSendOptions& options,
        const QString& checksumName);

    QString Path() const;
    FileSendOptions Options() const;

private:
    void FollowMode();
    void Browse();

    QLineEdit* edtSendFilePath = nullptr;
    QRadioButton* rdbSendFileRaw = nullptr;
    QRadioButton* rdbSendFileLines = nullptr;
    QSpinBox* edtSendFileByteDelay = nullptr;
    QSpinBox* edtSendFileLineDelay = nullptr;
    QLineEdit* edtSendFilePattern = nullptr;
    QComboBox* cbSendFilePatternKind = nullptr;
    QSpinBox* edtSendFileTimeout = nullptr;
    QCheckBox* chkSendFileGoOn = nullptr;
    QCheckBox* chkSendFileChecksum = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
