#include "record/LogFileOpening.h"

#include "sending/UserFile.h"

LogFileOpening OpenLogFile(const QString& path)
{
    UserFileOpening opened = OpenUserFile(path, UserFileAccess::AppendOrCreate);
    LogFileOpening opening;
    opening.refusal = opened.refusal;
    if (opened.fault != UserFileOpening::Fault::None)
        return opening;
    opening.file = std::move(opened.file);
    opening.device = opened.status.st_dev;
    opening.inode = opened.status.st_ino;
    return opening;
}
