#include "sending/UserFileReplacement.h"

#include "rules/TesterError.h"
#include "rules/UserFile.h"

#include <QFile>
#include <QSaveFile>

void ReplaceUserFile(const QString& path, QByteArrayView contents, const QString& notRegularFile)
{
    struct stat named
    {
    };
    if (!MayReplaceUserFile(QFile::encodeName(path).toStdString(), named))
        throw TesterError(notRegularFile);
    // Unbuffered, so that a write cut short (a full disk, a file size limit) shows in its count:
    // a buffered flush that writes only part of the text still reports success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(contents.data(), contents.size()) != contents.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TesterError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
    if (!file.commit())
        throw TesterError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}
