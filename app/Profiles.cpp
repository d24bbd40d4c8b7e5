#include "app/Profiles.h"

#include "app/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// Well within any file system's limit on a name, with the suffix added.
constexpr qsizetype LongestProfileName = 100;

const QString Suffix = QStringLiteral(".ini");

} // namespace

QString ProfilesFolder()
{
    return QFileInfo(SettingsFilePath()).absolutePath() + QStringLiteral("/profiles");
}

QString ProfileNameFault(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("a profile needs a name");
    if (name.size() > LongestProfileName)
        return QStringLiteral("a profile name has at most %1 characters").arg(LongestProfileName);
    const bool safe = std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.';
    });
    if (!safe || name.startsWith(u'.'))
        return QStringLiteral("'%1' is no profile name: it may hold only letters, digits, spaces, "
                              "'-', '_' and '.' (not first)")
            .arg(name);
    return {};
}

QString ProfilePath(const QString& name) { return ProfilesFolder() + u'/' + name + Suffix; }

bool ProfileExists(const QString& name)
{
    return ProfileNameFault(name).isEmpty() && QFileInfo(ProfilePath(name)).isFile();
}

QStringList SavedProfileNames()
{
    QStringList names;
    const QDir folder(ProfilesFolder());
    for (const QFileInfo& file :
        folder.entryInfoList({ QStringLiteral("*") + Suffix }, QDir::Files, QDir::Name)) {
        const QString name = file.fileName().chopped(Suffix.size());
        if (ProfileNameFault(name).isEmpty())
            names << name;
    }
    return names;
}
