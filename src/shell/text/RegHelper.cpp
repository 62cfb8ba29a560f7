#include "shell/text/RegHelper.h"

#include <QDebug>

namespace {

// The characters ECMAScript counts as white space and line ends, beyond ASCII.
const QString kUnicodeBlanks = QStringLiteral(
    "\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

// The Unicode line ends that PCRE's CR/LF newline convention leaves out.
const QString kUnicodeLineEnds = QStringLiteral("\\x{2028}\\x{2029}");

// Turns the ECMAScript forms that PCRE reads otherwise into PCRE: "\s" and "\S" get
// ECMAScript's set of blanks (inside a character class only "\s" can be widened; "\S"
// there keeps the ASCII meaning), "[]" matches nothing and "[^]" any character; without
// the multi-line flag "$" is the end of the text only (PCRE would also take a final line end).
// Lines end at CR, LF and CR LF (the pattern's newline convention) and at the two Unicode
// separators, which "^", "$" and "." learn here; form feed, vertical tab and NEL are
// characters of a line.
QString toPcre(const QString& source, bool multiline, bool dotAll)
{
    QString out;
    out.reserve(source.size() + 16);
    bool inClass = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == QLatin1Char('\\') && i + 1 < source.size()) {
            const QChar n = source[i + 1];
            if (n == QLatin1Char('s'))
                out += inClass ? QStringLiteral("\\s") + kUnicodeBlanks
                               : QStringLiteral("[\\s") + kUnicodeBlanks + QLatin1Char(']');
            else if (n == QLatin1Char('S') && !inClass)
                out += QStringLiteral("[^\\s") + kUnicodeBlanks + QLatin1Char(']');
            else
                out += QString(c) + n;
            ++i;
            continue;
        }
        if (!inClass && c == QLatin1Char('[')) {
            if (QStringView(source).mid(i).startsWith(u"[]")) {
                out += QStringLiteral("(?!)");
                ++i;
                continue;
            }
            if (QStringView(source).mid(i).startsWith(u"[^]")) {
                out += QStringLiteral("[\\s\\S]");
                i += 2;
                continue;
            }
            inClass = true;
        } else if (inClass && c == QLatin1Char(']')) {
            inClass = false;
        } else if (!inClass && c == QLatin1Char('$')) {
            out += multiline ? QStringLiteral("(?:$|(?=[") + kUnicodeLineEnds + QStringLiteral("]))")
                             : QStringLiteral("\\z");
            continue;
        } else if (!inClass && multiline && c == QLatin1Char('^')) {
            out += QStringLiteral("(?:^|(?<=[") + kUnicodeLineEnds + QStringLiteral("]))");
            continue;
        } else if (!inClass && !dotAll && c == QLatin1Char('.')) {
            out += QStringLiteral("[^\\r\\n") + kUnicodeLineEnds + QLatin1Char(']');
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

RegPattern::RegPattern(const QString& source, const QString& flags)
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    for (const QChar f : flags) {
        switch (f.unicode()) {
        case 'g': m_global = true; break;
        case 'm': options |= QRegularExpression::MultilineOption; break;
        case 'i': options |= QRegularExpression::CaseInsensitiveOption; break;
        case 's': options |= QRegularExpression::DotMatchesEverythingOption; break;
        default: qWarning() << "RegPattern: unknown flag" << f; break;
        }
    }
    m_regex.setPattern(QStringLiteral("(*ANYCRLF)")
                       + toPcre(source, options.testFlag(QRegularExpression::MultilineOption),
                                options.testFlag(QRegularExpression::DotMatchesEverythingOption)));
    m_regex.setPatternOptions(options);
    if (!m_regex.isValid())
        qWarning() << "RegPattern: invalid pattern" << source << m_regex.errorString();
}

QRegularExpressionMatch RegPattern::exec(const QString& text) const
{
    if (!m_regex.isValid())
        return {}; // no match
    if (!m_global)
        return m_regex.match(text);
    if (m_lastIndex > text.size()) {
        m_lastIndex = 0;
        return {}; // no match
    }
    QRegularExpressionMatch match = m_regex.match(text, m_lastIndex);
    m_lastIndex = match.hasMatch() ? match.capturedEnd(0) : 0;
    return match;
}

QString RegHelper::getMatchString(const QString& text, const RegPattern& pattern, const QString& def)
{
    QRegularExpressionMatch kept = pattern.exec(text);
    if (!kept.hasMatch())
        return def;
    // A global pattern walks on to its last match; a non-global one finds its first match
    // again at the same place, as does a global one that matched an empty text.
    for (;;) {
        QRegularExpressionMatch next = pattern.exec(text);
        if (!next.hasMatch() || next.capturedStart(0) == kept.capturedStart(0))
            break;
        kept = next;
    }
    return kept.captured(1);
}

bool RegHelper::getMatchResult(const QString& text, const RegPattern& pattern)
{
    return pattern.exec(text).hasMatch();
}
