/*
 * Scans KVF text by position in single forward passes. blockSpans() matches the tags and blocks()
 * cuts the text at the spans it returns; quotedValue() works apart from them on one key line at a
 * time and shares only the line-start test. A missing tag or key gives an empty list or string,
 * not an error.
 */
#include "shell/net/KvfText.h"

namespace {
bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// indexOf(tag, from, Qt::CaseInsensitive) for a tag that begins with "<": no other character
// folds to "<", so only the places of that one character need the folded comparison, and
// they are found by the plain (vectorised) character search.
qsizetype findTag(QStringView text, QStringView tag, qsizetype from)
{
    // Negative when the tag is longer than the text; the loop is then skipped and the result is
    // -1.
    const qsizetype last = text.size() - tag.size();
    while (from <= last) {
        const qsizetype at = text.indexOf(u'<', from);
        if (at < 0 || at > last)
            return -1;
        if (text.sliced(at, tag.size()).compare(tag, Qt::CaseInsensitive) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}
} // namespace

bool KvfText::isLineStart(const QString& text, qsizetype pos)
{
    return pos == 0 || (pos > 0 && pos <= text.size() && isLineEnd(text.at(pos - 1)));
}

QStringList KvfText::blocks(const QString& text, const QString& name, bool openAtLineStart)
{
    QStringList found;
    for (const auto& [start, length] : blockSpans(text, name, openAtLineStart))
        found.append(text.mid(start, length));
    return found;
}

QList<QPair<qsizetype, qsizetype>> KvfText::blockSpans(const QString& text, const QString& name, bool openAtLineStart)
{
    QList<QPair<qsizetype, qsizetype>> found;
    if (name.isEmpty())
        return found;
    const QString open = u'<' + name + u'>';
    const QString close = u"</"_qs + name + u'>';
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype start = findTag(text, open, from);
        if (start < 0)
            break;
        if (openAtLineStart && !isLineStart(text, start)) {
            from = start + 1;
            continue;
        }
        const qsizetype end = findTag(text, close, start + open.size());
        // With no closing tag behind this opening one, no later opening tag can have one either,
        // so the scan ends.
        if (end < 0)
            break;
        // For "<a>x</a>" start is 0 and end is 4, so the length is 4 + 4 - 0 = 8. The search
        // resumes behind the closing tag, so an opening tag inside a block starts no block of its
        // own.
        found.append({start, end + close.size() - start});
        from = end + close.size();
    }
    return found;
}

QString KvfText::quotedValue(const QString& text, const QString& key, bool firstWins)
{
    const QString head = u'#' + key;
    QString result = QStringLiteral("");
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(head, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        from = at + 1;
        if (!isLineStart(text, at))
            continue;
        qsizetype p = at + head.size();
        while (p < text.size() && isBlank(text.at(p)))
            ++p;
        // The colon must follow the key directly or after blanks, so key "ab" does not match a
        // line "#abc : ...".
        if (p >= text.size() || text.at(p) != u':')
            continue;
        qsizetype lineEnd = p;
        while (lineEnd < text.size() && !isLineEnd(text.at(lineEnd)))
            ++lineEnd;
        const QStringView line = QStringView(text).mid(p + 1, lineEnd - p - 1);
        // The outermost quotes count: "a"b" yields a"b, with the inner quote kept.
        const qsizetype q1 = line.indexOf(u'"');
        const qsizetype q2 = line.lastIndexOf(u'"');
        if (q1 < 0 || q2 <= q1)
            continue;
        const QString value = line.mid(q1 + 1, q2 - q1 - 1).toString();
        // An empty pair of quotes is passed over, so it neither replaces an earlier value nor
        // counts as the first.
        if (value.isEmpty())
            continue;
        result = value;
        if (firstWins)
            break;
    }
    return result;
}
