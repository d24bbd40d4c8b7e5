/*
 * Opens a log file through OpenUserFile and turns the outcome into either an open descriptor with
 * its device and inode, or a refusal in words.
 */
#include "record/LogFileOpening.h"

#include "record/NotAFileReason.h"
#include "rules/UserFile.h"

#include <QFile>

LogFileOpening OpenLogFile(const QString& path)
{
    UserFileOpening opened =
        OpenUserFile(QFile::encodeName(path).toStdString(), UserFileAccess::AppendOrCreate);
    LogFileOpening opening;
    // This refusal is worded from the file's status, the others from a system error number.
    if (opened.fault == UserFileOpening::Fault::NotRegularFile) {
        opening.refusal = NotAFileReason(opened.status);
        return opening;
    }
    if (opened.fault != UserFileOpening::Fault::None) {
        opening.refusal = qt_error_string(opened.errorNumber);
        return opening;
    }
    opening.file = std::move(opened.file);
    opening.device = opened.status.st_dev;
    opening.inode = opened.status.st_ino;
    return opening;
}
