#include "rules/TesterError.h"
#include "sending/HistoryFile.h"
#include "sending/HistoryFileLock.h"
#include "sending/SendHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <grp.h>
#include <memory>
#include <unistd.h>
#include <vector>

// The history file shared by copies of the tester in one folder: what each copy writes, and the
// lock they take turns under. Each case works in a temporary folder of its own, its current one,
// and runs the copies it needs as processes there.
class HistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mergesWhatThisCopyChangedIntoTheFile_data();
    void mergesWhatThisCopyChangedIntoTheFile();
    void tenCopiesClosingAtOnceKeepEveryEntry();
    void aLockNotHadInTimeIsSaidAndTheHistoryStillWritten_data();
    void aLockNotHadInTimeIsSaidAndTheHistoryStillWritten();
    void aLockFileThatCannotBeCreatedIsSaidWithTheSave();

private:
    // A copy of the history with no window, started in the case's folder; inChild runs in the
    // child before the program does.
    std::unique_ptr<QProcess> StartChild(
        const QStringList& arguments, const std::function<void()>& inChild = {}) const;
    // Waits for the child's first line and says whether it is word.
    static bool Says(QProcess& child, const QByteArray& word);

    std::unique_ptr<QTemporaryDir> folder;
    QString folderBefore;
};

namespace {

QStringList Numbered(const QString& stem, int count)
{
    QStringList entries;
    for (int number = 1; number <= count; ++number)
        entries << stem + QString::number(number);
    return entries;
}

// Says whether the history file now holds entries, one a line.
bool PutHistory(const QStringList& entries)
{
    QFile file(HistoryFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& entry : entries)
        if (file.write(entry.toLatin1() + "\r\n") <= 0)
            return false;
    return true;
}

// Long enough for a process start on a loaded machine; not a pause anything waits out.
constexpr int ChildTimeoutMs = 60000;

} // namespace

void HistoryTest::init()
{
    // In memory where the system has a folder for it: the copies of a case take turns at the file,
    // each syncing it to its disk, and a disk kept busy by other builds would time those syncs
    // rather than the turns.
    const QString inMemory = QStringLiteral("/dev/shm");
    folder = QFileInfo(inMemory).isDir() && QFileInfo(inMemory).isWritable()
        ? std::make_unique<QTemporaryDir>(inMemory + QStringLiteral("/tst_history-XXXXXX"))
        : std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    folderBefore = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder->path()));
}

void HistoryTest::cleanup()
{
    QDir::setCurrent(folderBefore);
    folder.reset();
}

std::unique_ptr<QProcess> HistoryTest::StartChild(
    const QStringList& arguments, const std::function<void()>& inChild) const
{
    auto child = std::make_unique<QProcess>();
    if (inChild)
        child->setChildProcessModifier(inChild);
    child->setWorkingDirectory(folder->path());
    child->setProgram(QStringLiteral(HISTORY_CHILD));
    child->setArguments(arguments);
    child->start();
    return child;
}

bool HistoryTest::Says(QProcess& child, const QByteArray& word)
{
    QElapsedTimer waited;
    waited.start();
    while (!child.canReadLine() && waited.elapsed() < ChildTimeoutMs)
        if (!child.waitForReadyRead(ChildTimeoutMs - int(waited.elapsed())))
            break;
    return child.readLine().trimmed() == word;
}

void HistoryTest::mergesWhatThisCopyChangedIntoTheFile_data()
{
    QTest::addColumn<QStringList>("knownInFile");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("inFile");
    QTest::addColumn<QStringList>("merged");
    QTest::newRow("new entries first, another copy's kept")
        << QStringList { "a", "b" } << QStringList { "y", "x", "a", "b" }
        << QStringList { "z", "a", "b" } << QStringList { "y", "x", "z", "a", "b" };
    QTest::newRow("no file at start")
        << QStringList {} << QStringList { "x" } << QStringList { "z" } << QStringList { "x", "z" };
    QTest::newRow("both copies sent the same")
        << QStringList { "a" } << QStringList { "same", "a" } << QStringList { "same", "a" }
        << QStringList { "same", "a" };
    // What this copy no longer holds of what it read stays out, though the file still has it.
    QTest::newRow("dropped here stays dropped")
        << QStringList { "a", "b", "c" } << QStringList { "x", "a", "c" }
        << QStringList { "z", "a", "b", "c" } << QStringList { "x", "z", "a", "c" };
    QTest::newRow("a file removed since start is not brought back")
        << QStringList { "a" } << QStringList { "x", "a" } << QStringList {} << QStringList { "x" };
    QTest::newRow("an entry and its saved form are one")
        << QStringList { "a" } << QStringList { "p\nq", "a" } << QStringList { "p{0A}q", "a" }
        << QStringList { "p\nq", "a" };
    QTest::newRow("cut to the history's length, new entries first")
        << Numbered("old ", 25) << (QStringList { "x" } + Numbered("old ", 24))
        << (QStringList { "z" } + Numbered("old ", 25))
        << (QStringList { "x", "z" } + Numbered("old ", 23));
}

void HistoryTest::mergesWhatThisCopyChangedIntoTheFile()
{
    QFETCH(QStringList, knownInFile);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, inFile);
    QFETCH(QStringList, merged);
    QCOMPARE(MergedHistory(knownInFile, entries, inFile), merged);
}

// As at a log-out: ten copies that each read the file and sent a message of their own save at one
// moment, and the file keeps all ten, with the older entries after them up to the length.
void HistoryTest::tenCopiesClosingAtOnceKeepEveryEntry()
{
    QVERIFY(PutHistory(Numbered("old ", 20)));
    const QStringList sent = Numbered("copy ", 10);
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const QString& text : sent)
        copies.push_back(StartChild({ "add", text }));
    for (const auto& copy : copies)
        QVERIFY2(Says(*copy, "ready"), copy->readAllStandardError().constData());
    for (const auto& copy : copies)
        copy->closeWriteChannel();
    for (const auto& copy : copies) {
        QVERIFY(copy->waitForFinished(ChildTimeoutMs));
        QCOMPARE(copy->readAllStandardError(), QByteArray());
        QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy->exitCode(), 0);
    }

    const QStringList saved = ReadHistoryFile(HistoryFileName, 1024).items;
    QCOMPARE(saved.size(), SendHistory::HistoryLimit);
    QStringList newest = saved.first(sent.size());
    newest.sort();
    QStringList sentSorted = sent;
    sentSorted.sort();
    QCOMPARE(newest, sentSorted);
    QCOMPARE(saved.sliced(sent.size()), Numbered("old ", SendHistory::HistoryLimit - sent.size()));
    QVERIFY(!QFileInfo::exists(HistoryLockFileName(HistoryFileName)));
}

void HistoryTest::aLockNotHadInTimeIsSaidAndTheHistoryStillWritten_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("givesUp");
    QTest::newRow("held in this process") << "this process" << true;
    QTest::newRow("held by another process") << "another process" << true;
    QTest::newRow("left by a process killed") << "killed process" << false;
}

// A lock held on gives the save no more than its longest wait; it then writes the merge without the
// lock and says so. A lock whose process has ended is taken at once.
void HistoryTest::aLockNotHadInTimeIsSaidAndTheHistoryStillWritten()
{
    QFETCH(QString, holder);
    QFETCH(bool, givesUp);
    QVERIFY(PutHistory({ "old" }));
    QLockFile heldHere(HistoryLockFileName(HistoryFileName));
    std::unique_ptr<QProcess> heldThere;
    const auto endHolder = qScopeGuard([&heldThere] {
        if (heldThere) {
            heldThere->closeWriteChannel();
            heldThere->waitForFinished(ChildTimeoutMs);
        }
    });
    if (holder == "this process") {
        QVERIFY(heldHere.tryLock());
    } else {
        heldThere = StartChild({ "hold" });
        QVERIFY2(Says(*heldThere, "held"), heldThere->readAllStandardError().constData());
        if (holder == "killed process") {
            heldThere->kill();
            QVERIFY(heldThere->waitForFinished(ChildTimeoutMs));
        }
    }
    QVERIFY(QFileInfo::exists(HistoryLockFileName(HistoryFileName)));

    SendHistory history(1024);
    history.Load();
    history.Add("mine");
    QString said;
    QElapsedTimer saving;
    saving.start();
    try {
        history.Save();
    } catch (const TesterError& error) {
        said = QString::fromStdString(error.what());
    }
    const qint64 savedAfterMs = saving.elapsed();

    QCOMPARE(ReadHistoryFile(HistoryFileName, 1024).items, (QStringList { "mine", "old" }));
    if (!givesUp) {
        QCOMPARE(said, QString());
        QVERIFY(!QFileInfo::exists(HistoryLockFileName(HistoryFileName)));
        return;
    }
    QVERIFY2(said.contains(HistoryLockFileName(HistoryFileName)), qPrintable(said));
    QVERIFY2(said.contains("without the lock"), qPrintable(said));
    const qint64 longestWaitMs = HistoryFileLock::LongestWait.count();
    QVERIFY2(savedAfterMs >= longestWaitMs * 95 / 100, QByteArray::number(savedAfterMs));
    QVERIFY2(savedAfterMs < longestWaitMs + 3000, QByteArray::number(savedAfterMs));
    QVERIFY(QFileInfo::exists(HistoryLockFileName(HistoryFileName)));
    // Said once: the save as the window goes does not wait for the lock again.
    history.SaveIfChanged();
}

// In a folder the copy cannot write to, the lock file cannot be made: the copy does not wait for
// it, still tries the save, and says both what the save met and that the lock was missing.
void HistoryTest::aLockFileThatCannotBeCreatedIsSaidWithTheSave()
{
    QVERIFY(PutHistory({ "old" }));
    QVERIFY(QFile::setPermissions(HistoryFileName,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther));
    const QFileDevice::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(folder->path(), readOnly));
    const auto writable = qScopeGuard(
        [this, readOnly] { QFile::setPermissions(folder->path(), readOnly | QFile::WriteOwner); });
    // Root writes into any folder: the copy then runs as nobody, for whom the folder is read-only.
    std::function<void()> asNobody;
    if (::geteuid() == 0)
        asNobody = [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        };
    const std::unique_ptr<QProcess> copy = StartChild({ "add", "mine" }, asNobody);
    QVERIFY2(Says(*copy, "ready"), copy->readAllStandardError().constData());
    copy->closeWriteChannel();
    QVERIFY(copy->waitForFinished(ChildTimeoutMs));

    QCOMPARE(copy->exitCode(), 1);
    const QString said = QString::fromLocal8Bit(copy->readAllStandardError());
    QVERIFY2(said.contains("Cannot create file \"PLT_Hist.txt\""), qPrintable(said));
    QVERIFY2(said.contains("\"PLT_Hist.txt.lock\" cannot be created"), qPrintable(said));
    QCOMPARE(ReadHistoryFile(HistoryFileName, 1024).items, QStringList { "old" });
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
