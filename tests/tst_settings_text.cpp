// The settings text codec against QSettings itself: what QSettings writes the codec reads as
// QSettings reads it, and what the codec writes QSettings reads back as the values given.
#include "rules/SettingsText.h"

#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

std::u16string Utf16(const QString& text) { return text.toStdU16String(); }

QString FromUtf16(const std::u16string& text) { return QString::fromStdU16String(text); }

// A file that can't be opened gives the same empty array as an empty file, so a failed read shows
// up in the callers as a mismatch of values.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure. The explicit flush makes an error in writing out the buffer
// part of the result; left to the destructor, it would go unnoticed.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Every value as QSettings reads the whole file: its text, or "<not text>" for a list or a stored
// object; and whether it found the file well formed.
QMap<QString, QString> ReadByQSettings(const QString& path, bool& wellFormed)
{
    QSettings settings(path, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        // In an INI file a number or flag is plain text, so it arrives here as a QString. Only
        // lists and the @ forms come back as another type.
        values.insert(key,
            value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("<not text>"));
    }
    // The status is asked after the values, because QSettings may parse sections only when their
    // keys are wanted and find a format error then.
    wellFormed = settings.status() == QSettings::NoError;
    return values;
}

// Gives the codec's result the same shape as ReadByQSettings, marker text included, so the two
// maps can be compared directly.
QMap<QString, QString> ReadByCodec(const QByteArray& bytes, bool& wellFormed)
{
    // The length is passed explicitly, so a NUL byte in the file doesn't cut the view short.
    const SettingsTextRead read = ParseSettingsText(std::string_view(bytes.data(), bytes.size()));
    QMap<QString, QString> values;
    for (const auto& [key, value] : read.values)
        values.insert(
            FromUtf16(key), value.isText ? FromUtf16(value.text) : QStringLiteral("<not text>"));
    wellFormed = read.wellFormed;
    return values;
}

// Values are shown as UTF-16 units in hex, so that control characters and spaces at the ends are
// visible in a failure message: key k with the text "a b" prints as k=61 20 62.
QString Printable(const QMap<QString, QString>& values)
{
    QStringList lines;
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        QStringList codes;
        for (const QChar c : value.value())
            codes << QString::number(c.unicode(), 16);
        lines << value.key() + QLatin1Char('=') + codes.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1String("; "));
}

} // namespace

class SettingsTextTest : public QObject
{
    Q_OBJECT

private slots:
    void hostileTextsGoBothWays_data();
    void hostileTextsGoBothWays();
    void allTextsTogetherGoBothWays();
    void valuesOfOtherTypesAreNoTexts_data();
    void valuesOfOtherTypesAreNoTexts();
    void handWrittenFilesReadAsQSettingsReadsThem_data();
    void handWrittenFilesReadAsQSettingsReadsThem();

private:
    QTemporaryDir directory;
    int fileCount = 0;
    // The count is raised first, so the names run 1.ini, 2.ini and so on, and none is handed out
    // twice. QSettings shares its data for a path within the process, so a reused name could bring
    // in an earlier row's values.
    QString NextPath() { return directory.filePath(QStringLiteral("%1.ini").arg(++fileCount)); }
};

void SettingsTextTest::hostileTextsGoBothWays_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("comma") << "group/key"
                           << "a,b, c";
    QTest::newRow("quotes") << "group/key"
                            << "say \"hi\" \"";
    // Written without escaping, \x41 would read back as the letter A, and the last backslash would
    // act on whatever follows it.
    QTest::newRow("backslashes") << "group/key"
                                 << "C:\\dir\\x41\\";
    // The literal is split because a C++ hex escape takes every hex digit after it: \x02 directly
    // followed by a would be the one character 0x2a.
    QTest::newRow("control characters") << "group/key"
                                        << QString::fromUtf8("\x01\x02"
                                                             "a\t\n\r\v\f\a\b\x7f"
                                                             "end\x1f");
    QTest::newRow("NUL before digits") << "group/key" << QString::fromUtf16(u"a\u000012", 4);
    // If \x1 were written with the rest left plain, the reader would take \x1aF9 as a single
    // escape.
    QTest::newRow("control before hex digit") << "group/key"
                                              << QString::fromUtf8("\x01"
                                                                   "aF9");
    // The reader drops spaces around an unquoted value, so these survive only inside quotes.
    QTest::newRow("spaces at both ends") << "group/key"
                                         << "  both  ";
    QTest::newRow("tabs at both ends") << "group/key"
                                       << "\tx\t";
    QTest::newRow("only spaces") << "group/key"
                                 << "   ";
    QTest::newRow("escape then spaces") << "group/key"
                                        << "a\t  ";
    // A leading @ marks a stored object, so a text that begins with one is written with it doubled
    // and loses the extra one on reading: @@ in the file stands for @.
    QTest::newRow("at sign first") << "group/key"
                                   << "@Variant(x)";
    QTest::newRow("two at signs") << "group/key"
                                  << "@@";
    QTest::newRow("at sign alone") << "group/key"
                                   << "@";
    QTest::newRow("stored rectangle as text") << "group/key"
                                              << "@Rect(1 2 3 4)";
    QTest::newRow("CJK") << "group/key" << QString::fromUtf8("\xE6\xB8\xAC\xE8\xA9\xA6 漢字");
    // U+1F600 is the surrogate pair D83D DE00 in UTF-16, so the codec is handed two units for one
    // character.
    QTest::newRow("beyond the BMP") << "group/key" << QString::fromUtf8("\xF0\x9F\x98\x80 x");
    QTest::newRow("semicolon and equals") << "group/key"
                                          << "a=b; c ;";
    QTest::newRow("brackets") << "group/key"
                              << "[section]";
    // Percent escapes belong to keys and section names only; in a value %41 must stay as it is.
    // The row for a key with percent is the counterpart.
    QTest::newRow("percent") << "group/key"
                             << "100% %41";
    QTest::newRow("empty") << "group/key"
                           << "";
    QTest::newRow("key with spaces") << "group/a key with spaces"
                                     << "v";
    QTest::newRow("key with percent") << "group/per%cent%41"
                                      << "v";
    // Only the first slash separates section from key: the section is group, and sub/deeper is the
    // key within it.
    QTest::newRow("key with a deeper path") << "group/sub/deeper"
                                            << "v";
    QTest::newRow("key with CJK") << QString::fromUtf8("組/鍵") << "v";
    QTest::newRow("key in General") << "plain"
                                    << "v";
    // [General] is the section for keys without a group, so a group really named General needs a
    // different header, [%General], to keep its prefix when read.
    QTest::newRow("group named General") << "General/inside"
                                         << "v";
    QTest::newRow("key like a header") << "group/[x]"
                                       << "=";
}

void SettingsTextTest::hostileTextsGoBothWays()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString byQt = NextPath();
    {
        QSettings settings(byQt, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    bool wellFormed = false;
    const QMap<QString, QString> read = ReadByCodec(ReadAll(byQt), wellFormed);
    QVERIFY(wellFormed);
    // The whole key list is compared, so an extra key fails the test as surely as a missing one.
    QCOMPARE(read.keys(), QStringList { key });
    QVERIFY2(read.value(key) == value, qPrintable(Printable(read)));

    const std::string written = FormatSettingsText({ { Utf16(key), Utf16(value) } });
    const QString byCodec = NextPath();
    QVERIFY(WriteAll(byCodec, QByteArray::fromStdString(written)));
    const QMap<QString, QString> readByQt = ReadByQSettings(byCodec, wellFormed);
    QVERIFY(wellFormed);
    QVERIFY2(readByQt == (QMap<QString, QString> { { key, value } }),
        qPrintable(
            Printable(readByQt) + QLatin1String(" from ") + QString::fromStdString(written)));
}

void SettingsTextTest::allTextsTogetherGoBothWays()
{
    // Each row's key made distinct, so that sections mix: [General], a group named General and
    // the rest in one file.
    hostileTextsGoBothWays_data();
    QMap<QString, QString> values;
    // The map hands the codec its keys in UTF-16 order, which puts plain, the key without a group,
    // between other/key and zeta/a b.
    std::map<std::u16string, std::u16string> texts;
    const QString byQt = NextPath();
    {
        QSettings settings(byQt, QSettings::IniFormat);
        const QStringList keys = { "plain", "General/inside", "group/key", "other/key",
            "group/sub/deeper", "zeta/a b" };
        const QStringList samples = { "a,b", " both ", "\"q\"\\", "@x", QString::fromUtf8("漢"),
            QString::fromUtf16(u"\u00001", 2) };
        // Keys and samples are paired by index and the bound comes from the keys, so the two lists
        // must stay equally long.
        for (int index = 0; index < keys.size(); ++index) {
            values.insert(keys[index], samples[index]);
            texts.emplace(Utf16(keys[index]), Utf16(samples[index]));
            settings.setValue(keys[index], samples[index]);
        }
    }
    bool wellFormed = false;
    // The values reach the file when the QSettings object above is destroyed, so this read has to
    // come after that block.
    QCOMPARE(ReadByCodec(ReadAll(byQt), wellFormed), values);
    QVERIFY(wellFormed);
    const QString byCodec = NextPath();
    QVERIFY(WriteAll(byCodec, QByteArray::fromStdString(FormatSettingsText(texts))));
    QCOMPARE(ReadByQSettings(byCodec, wellFormed), values);
    QVERIFY(wellFormed);
}

void SettingsTextTest::valuesOfOtherTypesAreNoTexts_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("isText");
    QTest::newRow("string list") << QVariant(QStringList { "a", "b" }) << false;
    QTest::newRow("empty list") << QVariant(QStringList {}) << false;
    QTest::newRow("byte array") << QVariant(QByteArray("\x01xy", 3)) << false;
    QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4)) << false;
    QTest::newRow("size") << QVariant(QSize(3, 4)) << false;
    QTest::newRow("point") << QVariant(QPoint(3, 4)) << false;
    QTest::newRow("variant") << QVariant(QVariantMap { { "a", 1 } }) << false;
    // Numbers and flags are written as their text and read back as text.
    QTest::newRow("number") << QVariant(42) << true;
    QTest::newRow("flag") << QVariant(true) << true;
}

void SettingsTextTest::valuesOfOtherTypesAreNoTexts()
{
    QFETCH(QVariant, value);
    QFETCH(bool, isText);
    const QString path = NextPath();
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("group/key", value);
    }
    // QSettings keeps what it wrote for the process: the file is read from a copy, as it would be
    // by the next run.
    const QString copy = NextPath();
    QVERIFY(QFile::copy(path, copy));
    bool wellFormed = false;
    const QMap<QString, QString> byQt = ReadByQSettings(copy, wellFormed);
    // The expected kind is checked against QSettings first; the codec then only has to agree with
    // QSettings.
    QCOMPARE(byQt.value("group/key") != QLatin1String("<not text>"), isText);
    QCOMPARE(ReadByCodec(ReadAll(path), wellFormed), byQt);
    QVERIFY(wellFormed);
}

// Rows hold only file contents and no expected values, because whatever QSettings reads is the
// expectation. A new row needs nothing more.
void SettingsTextTest::handWrittenFilesReadAsQSettingsReadsThem_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("header without its bracket") << QByteArray("[serial\nbaud=9600\n");
    QTest::newRow("line without equals") << QByteArray("[serial]\nbaud=9600\njunk\n");
    QTest::newRow("junk before any header") << QByteArray("junk\n[a]\nb=c\n");
    QTest::newRow("comments") << QByteArray("; first\n[a]\nb=c ; after\n;x=y\nd = e \n");
    QTest::newRow("header with trailing text") << QByteArray("[ a b ] tail\nk=v\n");
    QTest::newRow("CR LF") << QByteArray("[a]\r\nb=c\r\nd=\"e\"\r\n");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[a]\nb=c\n");
    QTest::newRow("lone CR") << QByteArray("[a]\rb=c\rd=e");
    QTest::newRow("quoted line ends") << QByteArray("[a]\nb=\"one\ntwo\"\nc=d\n");
    QTest::newRow("escaped line end") << QByteArray("[a]\nb=one\\\ntwo\nc=d\\\r\ne\n");
    QTest::newRow("unclosed quote") << QByteArray("[a]\nb=\"open\n[c]\nd=e\n");
    // The last two escapes run past 16 bits: octal 777777 is 0x3FFFF.
    QTest::newRow("escapes") << QByteArray(
        "[a]\nb=\\x41\\101\\t\\\"\\q\\?\\'\\x\nc=\\x\nd=\\0\ne=\\x10000041\nf=\\777777\n");
    QTest::newRow("spaces around") << QByteArray("[a]\n  key  =   value \t \nq= \" x \" \n");
    QTest::newRow("spaces after escapes") << QByteArray("[a]\nb=x\\t  \nc=x\\  \nd=\"a\" b  \n");
    QTest::newRow("lists") << QByteArray("[a]\nb=1,2\nc=\"1,2\"\nd=\"x\",\ne=,\n");
    // Some forms are deliberately incomplete: c has three numbers where a rectangle has four, and
    // j lacks its closing bracket.
    QTest::newRow("stored objects") << QByteArray(
        "[a]\nb=@ByteArray(x)\nc=@Rect(1 2 3)\nd=@Size(1 2)\ne=@Point(1 2)\nf=@Invalid()\n"
        "g=@String(in)\nh=@@x\ni=@Other(1)\nj=@Rect(1 2 3 4\n");
    QTest::newRow("General in every case")
        << QByteArray("[GENERAL]\nx=1\n[%general]\ny=2\n[general]\nz=3\n");
    // %20 and %U6E2C are complete escapes with two and four hex digits; %zz, %U12 and a bare % are
    // malformed ones.
    QTest::newRow("escaped section and keys")
        << QByteArray("[a\\b%20c]\nd%U6E2C\\e=1\n%zz=2\n%U12=3\n%=4\n");
    QTest::newRow("a key given twice") << QByteArray("[a]\nb=1\n[c]\nd=2\n[a]\nb=3\n");
    QTest::newRow("equals in quotes and key") << QByteArray("[a]\n\"x=y\"=1\nb==2\nc=\"=\"\n");
    QTest::newRow("raw UTF-8 and invalid bytes") << QByteArray("[a]\nb=\xE6\xB8\xAC\nc=\xC3\xA9\xFF"
                                                               "a\n");
    QTest::newRow("empty values") << QByteArray("[a]\nb=\nc=\"\"\n");
}

void SettingsTextTest::handWrittenFilesReadAsQSettingsReadsThem()
{
    QFETCH(QByteArray, contents);
    // A byte order mark is skipped, as later Qt does; Qt 6.4 takes it for part of the first line,
    // so it is given the file without one.
    const QByteArray byteOrderMark("\xEF\xBB\xBF");
    const QString path = NextPath();
    QVERIFY(WriteAll(path,
        contents.startsWith(byteOrderMark) ? contents.sliced(byteOrderMark.size()) : contents));
    bool qtWellFormed = false;
    const QMap<QString, QString> byQt = ReadByQSettings(path, qtWellFormed);
    bool codecWellFormed = false;
    const QMap<QString, QString> byCodec = ReadByCodec(contents, codecWellFormed);
    // The flags are compared, not required to be true: for a malformed file both readers must
    // report it and still agree on the values.
    QCOMPARE(codecWellFormed, qtWellFormed);
    QVERIFY2(byCodec == byQt,
        qPrintable(Printable(byCodec) + QLatin1String(" | Qt: ") + Printable(byQt)));
}

// The class is declared in a source file, so the moc output has to be included here, after the
// declaration it refers to.
QTEST_GUILESS_MAIN(SettingsTextTest)
#include "tst_settings_text.moc"
