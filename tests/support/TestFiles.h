#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

// The bytes of a file, or none when it cannot be read.
QByteArray ReadFile(const QString& path);
// Puts contents into path, replacing what it held; says whether all of it was written.
bool WriteFile(const QString& path, const QByteArray& contents);

// The bytes as the program's own interfaces take them. The span borrows bytes: it must not
// outlive them (a temporary lives to the end of the statement that made it).
std::span<const std::uint8_t> Span(const QByteArray& bytes);
// The bytes of a span, to compare as a QByteArray.
QByteArray BytesOf(std::span<const std::uint8_t> bytes);
