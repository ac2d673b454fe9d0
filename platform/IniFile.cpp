/*
 * Reads a settings file once through ReadFileBounded, decodes it and splits it into sections of
 * key/value lists kept in file order, duplicates included. Every lookup scans those lists with
 * case-insensitive comparison, so the first section and the first entry of a name win. A file that
 * is present but refused is reported through SayOnce and leaves the object unloaded with no
 * sections, so every read returns the caller's default. FromBytes parses given bytes by the same
 * rules and reports nothing.
 */
#include "platform/IniFile.h"

#include "platform/Paths.h"
#include "platform/SaidLines.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace hkt::platform {

namespace {

QString Decode(const QByteArray &content)
{
    // UTF-16LE is recognised only by its byte-order mark, which is dropped before decoding;
    // everything else is taken as UTF-8, with a UTF-8 mark removed first.
    if (content.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(content.mid(2));
    }
    if (content.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(content.mid(3));
    return QString::fromUtf8(content);
}

QString StripEnclosingQuotes(const QString &v)
{
    // Only one matching pair goes: "abc" in double quotes gives abc, a value opened with a double
    // quote and closed with a single one stays whole, and a lone quote (size 1) stays.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line per file and problem in a start of the suite: the programs read
// the file afresh wherever they need a setting, each reader meets it again,
// and so does the monitor the window starts.
void SayOnce(const QString &path, const QString &problem)
{
    const QString line = QStringLiteral("hkt75: %1 %2; the default settings are used instead").arg(path, problem);
    if (FirstSayingOf(line))
        qWarning("%s", qUtf8Printable(line));
}

} // namespace

IniFile::IniFile(const QString &path)
{
    QByteArray content;
    const ReadStatus status = ReadFileBounded(path, content, kMaxFileSize);
    // errno is kept at once because the QFileInfo and string calls below may overwrite it before
    // the Failed case reports it.
    const int error = errno;
    switch (status) {
    case ReadStatus::Ok:
        // When Parse gives a problem it has filled no section, so the refused file acts exactly
        // like a missing one for every read.
        if (const char *problem = Parse(content))
            SayOnce(path, QString::fromLatin1(problem));
        else
            m_loaded = true;
        break;
    case ReadStatus::Missing:
        // No file at all is the plain case of defaults; a link to nothing
        // is a file meant to be there.
        if (!path.isEmpty() && QFileInfo(path).isSymLink())
            SayOnce(path, QStringLiteral("is a link to a file that does not exist"));
        break;
    case ReadStatus::NotRegular:
        SayOnce(path, QFileInfo(path).isDir() ? QStringLiteral("is a folder, not a settings file")
                                              : QStringLiteral("is not a regular file"));
        break;
    case ReadStatus::TooLarge:
        SayOnce(path, QStringLiteral("is larger than %1 bytes").arg(kMaxFileSize));
        break;
    case ReadStatus::Failed:
        SayOnce(path, QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(error))));
        break;
    }
}

IniFile IniFile::FromBytes(const QByteArray &content)
{
    IniFile f;
    // Oversized content is refused without any report here, unlike the constructor, which names
    // the size.
    if (content.size() <= kMaxFileSize && !f.Parse(content))
        f.m_loaded = true;
    return f;
}

const char *IniFile::Parse(const QByteArray &content)
{
    const QString text = Decode(content);
    // Text never holds NUL: this is some other file (or UTF-16 without its
    // mark), and whatever might parse in it is chance.
    if (text.contains(QChar(u'\0')))
        return "holds binary data, not settings text";
    bool anyLine = false;
    Section *current = nullptr;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    // Each CR or LF ends a line, so a CRLF pair yields an empty line between them, which is
    // skipped like any blank line: "a\r\nb" gives "a", "" and "b".
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        const QString line = text.mid(pos, end - pos).trimmed();
        pos = end + 1;
        // A comment needs ';' as the first character after trimming; a ';' later in a line stays
        // part of the value.
        if (line.isEmpty() || line.front() == u';')
            continue;
        anyLine = true;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // The name runs to the first ']', or to the line's end when there is none: "[ Main ]
            // x" gives "Main". A repeated header adds a second section that FindSection never
            // reaches.
            const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            m_sections.append(Section{name, {}});
            current = &m_sections.last();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Entries before any header, lines without '=', and lines starting with '=' are ignored.
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        // Only the first '=' splits, so "a = b=c" gives key a with value b=c.
        current->entries.append({key, StripEnclosingQuotes(line.mid(eq + 1).trimmed())});
    }
    // Lines but not one section: nothing in it could ever be found.
    if (anyLine && m_sections.isEmpty())
        return "holds no [section] line, not settings text";
    return nullptr;
}

const IniFile::Section *IniFile::FindSection(const QString &section) const
{
    for (const Section &s : m_sections)
        if (SameName(s.name, section))
            return &s;
    return nullptr;
}

const QString *IniFile::FindValue(const Section &s, const QString &key)
{
    for (const auto &e : s.entries)
        if (SameName(e.first, key))
            return &e.second;
    return nullptr;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *s = FindSection(section))
        if (const QString *v = FindValue(*s, key))
            return *v;
    return defaultValue;
}

bool IniFile::ParseInteger(const QString &text, int &value)
{
    QString t = text.trimmed();
    bool negative = false;
    // The sign comes before the prefix: "-0x10" gives -16, while "0x-10" is refused by the
    // character check below.
    if (t.startsWith(u'-')) {
        negative = true;
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    } else if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    }
    if (t.isEmpty())
        return false;
    // Only ASCII digits (and hex letters in base 16) pass, which rejects forms toLongLong might
    // accept, such as '+', inner blanks or other scripts' digits.
    for (const QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && !(base == 16 && QStringLiteral("abcdefABCDEF").contains(c)))
            return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    // Digits beyond the qlonglong range make toLongLong fail, so such text is refused.
    if (!ok)
        return false;
    const qlonglong signedValue = negative ? -v : v;
    // Hexadecimal spells the bit pattern, so $FFFFFFFF reads as -1.
    if (base == 16 && !negative && v > INT_MAX && v <= qlonglong(UINT_MAX)) {
        value = int(uint32_t(v));
        return true;
    }
    if (signedValue < INT_MIN || signedValue > INT_MAX)
        return false;
    value = int(signedValue);
    return true;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString *v = nullptr;
    if (const Section *s = FindSection(section))
        v = FindValue(*s, key);
    int value = defaultValue;
    if (!v || !ParseInteger(*v, value))
        return defaultValue;
    return value;
}

bool IniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    const Section *s = FindSection(section);
    return s && FindValue(*s, key);
}

QStringList IniFile::SectionKeys(const QString &section) const
{
    QStringList keys;
    for (const auto &e : SectionValues(section))
        keys.append(e.first);
    return keys;
}

QList<QPair<QString, QString>> IniFile::SectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> out;
    const Section *s = FindSection(section);
    if (!s)
        return out;
    for (const auto &e : s->entries) {
        // Duplicates are found by scanning what is already kept, so "Key=1" then "KEY=2" gives
        // ("Key", "1").
        bool seen = false;
        for (const auto &o : out)
            if (SameName(o.first, e.first)) {
                seen = true;
                break;
            }
        if (!seen)
            out.append(e);
    }
    return out;
}

} // namespace hkt::platform
