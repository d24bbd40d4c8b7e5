/*
 * Maps profile names to files in one folder beside the settings file, and back. The name check is
 * the gate for the rest: the lookup and the listing both run it, while building a path does not
 * and relies on its caller having done so. Nothing here creates the folder or reads a profile's
 * contents.
 */
#include "app/Profiles.h"

#include "app/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString Suffix = QStringLiteral(".ini");

// The file systems the profiles live on take a name of at most 255 bytes, the suffix included;
// the name is stored in the encoding file names are given in, where a character may take 4 bytes.
constexpr qsizetype LongestFileName = 255;

} // namespace

QString ProfilesFolder()
{
    return QFileInfo(SettingsFilePath()).absolutePath() + QStringLiteral("/profiles");
}

QString ProfileNameFault(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("a profile needs a name");
    // The suffix takes 4 bytes, leaving 251. Bytes are counted, not characters: in UTF-8, 126
    // letters "é" take 252 and are refused.
    const qsizetype longestName = LongestFileName - Suffix.size();
    const qsizetype nameBytes = QFile::encodeName(name).size();
    if (nameBytes > longestName)
        return QStringLiteral("a profile name is too long: it takes %1 bytes in a file name, and "
                              "at most %2 bytes are allowed")
            .arg(nameBytes)
            .arg(longestName);
    // Tested per UTF-16 unit, so a character stored as a surrogate pair is refused, even a letter.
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
        // A file copied in by hand may have a name the check refuses; listed, it could not be
        // opened.
        if (ProfileNameFault(name).isEmpty())
            names << name;
    }
    return names;
}
