/*
 * Picks a help value for the display language, sorts that value into a web address, an existing
 * file or a missing file, and builds the language box's rows together with the reverse lookup from
 * a language's position to its row.
 */
#include "config/app/HelpAndLanguage.h"

#include "config/ui/kwLanguage.h"
#include "config/ui/kwSkinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// Searches case-insensitively for languageID, then for the "0409" entry; the first match in list
// order wins, and an empty string comes back when neither is present.
QString HelpValueForLanguage(const TNameValueList &list, const QString &languageID)
{
    // An empty id never matches, so an empty languageID goes straight to the "0409" fallback.
    auto find = [&list](const QString &id) -> const QString * {
        for (const auto &entry : list)
            if (!id.isEmpty() && entry.first.compare(id, Qt::CaseInsensitive) == 0)
                return &entry.second;
        return nullptr;
    };
    if (const QString *v = find(languageID))
        return *v;
    if (const QString *v = find(QStringLiteral("0409")))
        return *v;
    return {};
}

THelpTarget ResolveHelpTarget(const QString &programFolder, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(trimmed).hasMatch() || trimmed.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return {THelpTarget::Kind::Address, trimmed};

    QString relative = trimmed;
    // Backslashes become slashes first, so "doc\help.pdf" is looked up as "doc/help.pdf".
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Spelt in any case below the program folder, never above it.
    const QString inProgram = QDir::isAbsolutePath(relative) ? QString() : hkt::skin::ResolvePath(programFolder, relative);
    if (!inProgram.isEmpty() && QFileInfo(inProgram).isFile())
        return {THelpTarget::Kind::File, QFileInfo(inProgram).absoluteFilePath()};
    if (QDir::isAbsolutePath(relative) && QFileInfo(relative).isFile())
        return {THelpTarget::Kind::File, relative};
    // A file that exists in neither place keeps the trimmed text as typed, backslashes included.
    return {THelpTarget::Kind::MissingFile, trimmed};
}

std::vector<TLanguageBoxRow> LanguageBoxRows(const QList<TkwLangEntry> &languages)
{
    std::vector<TLanguageBoxRow> rows;
    const QList<TkwLanguageNameEntry> &names = NativeLanguageNamesByID();
    // Languages whose ID has no native name get no row, so a row's Position can skip values; e.g.
    // with no name for language 1, rows hold positions 0 and 2.
    for (int pos = 0; pos < int(languages.size()); ++pos) {
        for (const TkwLanguageNameEntry &n : names) {
            if (n.Key.compare(languages[pos].ID, Qt::CaseInsensitive) == 0) {
                rows.push_back({n.Name, pos});
                break;
            }
        }
    }
    return rows;
}

// Linear search; -1 when the position has no row.
int LanguageBoxRowOfPosition(const std::vector<TLanguageBoxRow> &rows, int position)
{
    for (int r = 0; r < int(rows.size()); ++r)
        if (rows[size_t(r)].Position == position)
            return r;
    return -1;
}
