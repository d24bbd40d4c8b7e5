#include "sending/UserFileReplacement.h"

#include "rules/UserFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Links are followed as far as the system follows them; a chain longer than that is a loop.
constexpr int LongestLinkChain = 40;

UserFileReplacement Failed(const QString& failure)
{
    UserFileReplacement failed;
    failed.failure = failure;
    return failed;
}

} // namespace

UserFileReplacement ReplaceUserFile(const QString& path, QByteArrayView contents)
{
    struct stat named
    {
    };
    if (!MayReplaceUserFile(QFile::encodeName(path).toStdString(), named)) {
        UserFileReplacement refused;
        refused.notRegularFile = true;
        return refused;
    }
    QFileInfo target(path);
    for (int step = 0; step < LongestLinkChain && target.isSymLink(); ++step)
        target.setFile(target.symLinkTarget());
    if (target.isSymLink())
        return Failed(QStringLiteral("its links lead round in a circle"));

    // Not QSaveFile: its temporary name is the file's own with a suffix, which a name at the file
    // system's limit has no room for.
    QTemporaryFile beside(target.absolutePath() + QStringLiteral("/.replacing-XXXXXX"));
    if (!beside.open())
        return Failed(beside.errorString());
    if (target.exists() && !beside.setPermissions(target.permissions()))
        return Failed(beside.errorString());
    // A write cut short (a full disk, a file size limit) shows in the count.
    if (beside.write(contents.data(), contents.size()) != contents.size() || !beside.flush())
        return Failed(beside.errorString());
    if (::fsync(beside.handle()) != 0)
        return Failed(qt_error_string(errno));
    if (std::rename(QFile::encodeName(beside.fileName()).constData(),
            QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return Failed(qt_error_string(errno));
    // Renamed away: nothing is left behind to remove.
    beside.setAutoRemove(false);
    return {};
}
