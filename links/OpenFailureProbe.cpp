#include "links/OpenFailureProbe.h"

#include "rules/LockTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

std::string UserName(uid_t user)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(user);
}

std::string GroupName(gid_t group)
{
    std::vector<char> buffer(16384);
    struct group entry
    {
    };
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(group);
}

// The groups this program runs with: those of the last log-in, not those added since.
std::vector<std::string> ProgramGroups()
{
    std::vector<gid_t> groups(std::max(::getgroups(0, nullptr), 0));
    const int count = ::getgroups(int(groups.size()), groups.data());
    groups.resize(std::max(count, 0));
    groups.push_back(::getegid());
    std::vector<std::string> names;
    for (gid_t group : groups)
        names.push_back(GroupName(group));
    return names;
}

QString Location(const QString& path)
{
    // QSerialPort takes a bare name as one under /dev.
    return path.startsWith(u'/') ? path : QStringLiteral("/dev/") + path;
}

OpenFailureFacts::Holder NamedProcess(long processId)
{
    QFile name(QStringLiteral("/proc/%1/comm").arg(processId));
    if (!name.open(QIODevice::ReadOnly))
        return { std::string(), processId };
    return { name.read(256).trimmed().toStdString(), processId };
}

} // namespace

OpenFailureFacts ProbeOpenFailure(
    const QString& path, QSerialPort::SerialPortError error, const QString& errorText)
{
    OpenFailureFacts facts;
    const QString location = Location(path);
    facts.path = location.toStdString();
    facts.systemText = errorText.toStdString();
    struct stat status
    {
    };
    if (::stat(facts.path.c_str(), &status) != 0) {
        facts.errorNumber = errno;
        return facts;
    }
    facts.ownerName = UserName(status.st_uid);
    facts.groupName = GroupName(status.st_gid);
    facts.userName = UserName(::geteuid());
    facts.userGroups = ProgramGroups();
    if (::faccessat(AT_FDCWD, facts.path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        facts.errorNumber = errno;
        return facts;
    }
    if (error == QSerialPort::DeviceNotFoundError) {
        facts.errorNumber = ENODEV;
        return facts;
    }
    // QSerialPort reports EBUSY as a permission error. The user may use the device, so the refusal
    // is a program that holds it: one that has it open exclusively, or one that holds its lock.
    if (error == QSerialPort::PermissionError) {
        facts.errorNumber = EBUSY;
        facts.holder = FindPortHolder(location);
        return facts;
    }
    facts.errorNumber = EIO;
    return facts;
}

std::optional<OpenFailureFacts::Holder> FindPortHolder(const QString& path)
{
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty())
        return std::nullopt;
    const QString self = QString::number(::getpid());
    // Processes of other users are not listed to an ordinary user: what cannot be seen is not
    // named, and the explanation then says "another program".
    const QDir processes(QStringLiteral("/proc"));
    for (const QString& process : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const long processId = process.toLong(&numeric);
        if (!numeric || process == self)
            continue;
        const QDir descriptors(processes.filePath(process + QStringLiteral("/fd")));
        for (const QString& descriptor :
            descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(descriptors.filePath(descriptor)) == device)
                return NamedProcess(processId);
        }
    }
    return std::nullopt;
}

OpenFailureFacts ProbeLockHolder(const QString& path)
{
    OpenFailureFacts facts;
    const QString location = Location(path);
    facts.path = location.toStdString();
    facts.errorNumber = EBUSY;
    facts.locked = true;
    struct stat status
    {
    };
    if (::stat(facts.path.c_str(), &status) == 0) {
        QFile table(QStringLiteral("/proc/locks"));
        // The table lists every lock of the machine: a bound keeps a machine full of them from
        // filling this one's memory; a holder past it is then found by its open device instead.
        constexpr qint64 TableLimit = 8 * 1024 * 1024;
        if (table.open(QIODevice::ReadOnly)) {
            const QByteArray locks = table.read(TableLimit);
            const LockedFile file { major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino) };
            if (const std::optional<long> processId =
                    FindFlockHolder(std::string_view(locks.constData(), locks.size()), file)) {
                facts.holder = NamedProcess(*processId);
                return facts;
            }
        }
    }
    facts.holder = FindPortHolder(location);
    return facts;
}
