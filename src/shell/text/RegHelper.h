#pragma once

#include <QRegularExpression>
#include <QString>

// A regular expression that behaves like an ECMAScript one with the flags
// "g" (global), "m" (multi-line), "i" (ignore case) and "s" (dot-all):
// lines end at CR, LF, CR LF and the Unicode line and paragraph separators; "\s" includes
// the Unicode blanks such as U+3000; "\w" and "\d" are ASCII only. A global pattern keeps a
// search position: a successful search moves it behind its match, a failed one sets it
// back to 0; a pattern without "g" always searches from the start.
class RegPattern
{
public:
    explicit RegPattern(const QString& source, const QString& flags = {});

    bool isGlobal() const { return m_global; }
    bool isValid() const { return m_regex.isValid(); }
    qsizetype lastIndex() const { return m_lastIndex; }
    void setLastIndex(qsizetype index) const { m_lastIndex = index; }

    // One search, as ECMAScript's exec: from the search position when global, else from 0.
    QRegularExpressionMatch exec(const QString& text) const;

private:
    QRegularExpression m_regex;
    bool m_global = false;
    mutable qsizetype m_lastIndex = 0;
};

class RegHelper
{
public:
    RegHelper() = delete;

    // Capture group 1 of the last match of a global pattern, of the first match of any
    // other; def when nothing matches. A global pattern ends at position 0 again.
    static QString getMatchString(const QString& text, const RegPattern& pattern,
                                  const QString& def = QStringLiteral(""));
    // True when one search finds a match (a global pattern searches from its position).
    static bool getMatchResult(const QString& text, const RegPattern& pattern);
};
