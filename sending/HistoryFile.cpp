#include "sending/HistoryFile.h"

#include "app/TesterError.h"
#include "conversions/HistoryText.h"

#include <QFile>
#include <QSaveFile>

QStringList ReadHistoryFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TesterError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TesterError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    QStringList items;
    for (const std::string& item :
        ParseHistoryText(std::string_view(contents.constData(), std::size_t(contents.size()))))
        items << QString::fromLatin1(item.data(), qsizetype(item.size()));
    return items;
}

void WriteHistoryFile(const QString& path, const QStringList& items)
{
    std::vector<std::string> lines;
    lines.reserve(std::size_t(items.size()));
    for (const QString& item : items)
        lines.push_back(item.toLatin1().toStdString());
    const std::string text = FormatHistoryText(lines);

    // Unbuffered, so that a write cut short (a full disk, a file size limit) shows in its count: a
    // buffered flush that writes only part of the text still reports success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TesterError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
    if (!file.commit())
        throw TesterError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}
