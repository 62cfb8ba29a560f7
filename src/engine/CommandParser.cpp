#include "engine/CommandParser.h"

#include "shell/core/LogTarget.h"
#include "shell/text/MessageResource.h"

#include <QPoint>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

const QString kShowResponse = QStringLiteral("#showstudentsrespons");
const QString kShowPrivResponse = QStringLiteral("#showprivstudentsrespons");
const QString kCommandKey = QStringLiteral("#command");
const QString kDataKey = QStringLiteral("#data");
const QString kLoginIdKey = QStringLiteral("#loginId");
const QString kMsgKey = QStringLiteral("#msg");
const QString kNameKey = QStringLiteral("#name");
const QString kToKey = QStringLiteral("#to");

bool isBlank(QChar c)
{
    return c == u' ';
}

bool isWhite(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordChar(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// A QVariant that takes the value over: the value's type is held inside the QVariant, so
// this costs none of the reference counting of a copy.
template <typename T>
QVariant movedIn(T&& value)
{
    using Type = std::remove_cvref_t<T>;
    QVariant v{QMetaType::fromType<Type>()};
    *static_cast<Type*>(v.data()) = std::forward<T>(value);
    return v;
}

// Whether t holds word at i, case kept: compared in place, as the words are short and this
// runs several times for every message of a batch.
template <qsizetype N>
bool holdsAt(QStringView t, qsizetype i, const char16_t (&word)[N])
{
    constexpr qsizetype n = N - 1;
    if (i < 0 || i > t.size() - n)
        return false;
    for (qsizetype k = 0; k < n; ++k)
        if (t[i + k].unicode() != word[k])
            return false;
    return true;
}

qsizetype skipBlanks(QStringView t, qsizetype i)
{
    while (i < t.size() && isBlank(t[i]))
        ++i;
    return i;
}

qsizetype skipWhite(QStringView t, qsizetype i)
{
    while (i < t.size() && isWhite(t[i]))
        ++i;
    return i;
}

// indexOf(needle, from, Qt::CaseInsensitive) for a needle that begins with "#": no other
// character folds to "#", so only its places need the folded comparison.
qsizetype indexOfFolded(QStringView t, QStringView needle, qsizetype from)
{
    const qsizetype last = t.size() - needle.size();
    while (from <= last) {
        const qsizetype at = t.indexOf(u'#', from);
        if (at < 0 || at > last)
            return -1;
        if (t.sliced(at, needle.size()).compare(needle, Qt::CaseInsensitive) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

QStringView trimWhite(QStringView t)
{
    qsizetype b = 0;
    qsizetype e = t.size();
    while (b < e && isWhite(t[b]))
        ++b;
    while (e > b && isWhite(t[e - 1]))
        --e;
    return t.sliced(b, e - b);
}

QStringView trimBlanks(QStringView t)
{
    qsizetype b = 0;
    qsizetype e = t.size();
    while (b < e && isBlank(t[b]))
        ++b;
    while (e > b && isBlank(t[e - 1]))
        --e;
    return t.sliced(b, e - b);
}

// The text between the first and the last double quote, "" with fewer than two quotes.
QString betweenOuterQuotes(QStringView t)
{
    const qsizetype a = t.indexOf(u'"');
    const qsizetype z = t.lastIndexOf(u'"');
    if (a < 0 || z <= a)
        return QString();
    return t.sliced(a + 1, z - a - 1).toString();
}

// A value that begins with a double quote keeps what stands between its quotes, or ""
// when it does not also end with one.
QString unquoted(QStringView v)
{
    if (v.isEmpty() || v.front() != u'"')
        return v.toString();
    if (v.size() >= 2 && v.back() == u'"')
        return v.sliced(1, v.size() - 2).toString();
    return QString();
}

// Reads leading blanks and decimal digits; the value modulo 256. Anything else reads as 0.
quint32 colorComponent(QStringView t)
{
    qsizetype i = skipWhite(t, 0);
    quint32 v = 0;
    for (; i < t.size() && isDigit(t[i]); ++i)
        v = (v * 10 + quint32(t[i].unicode() - u'0')) % 256;
    return v;
}

int saturatedNumber(QStringView digits)
{
    qint64 v = 0;
    for (QChar c : digits) {
        v = v * 10 + (c.unicode() - u'0');
        if (v > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return int(v);
}

// Cached "first occurrence" of a needle in a window [b, e) whose b only grows and whose e
// only shrinks: every occurrence inside the window lies at or after the cached one, so each
// needle is searched over each character at most once.
struct Forward {
    qsizetype pos = -2; // -2 unknown, -1 none
};
struct Backward {
    qsizetype pos = -2;
};

class Window
{
public:
    explicit Window(QStringView text) : t(text), e(text.size()) {}

    QStringView t;
    qsizetype b = 0;
    qsizetype e = 0;

    bool empty() const { return b >= e; }
    qsizetype size() const { return e - b; }
    QChar front() const { return t[b]; }
    QChar back() const { return t[e - 1]; }
    QStringView view(qsizetype from, qsizetype to) const { return t.sliced(from, to - from); }
    QStringView rest() const { return view(b, e); }

    void trim()
    {
        while (b < e && isBlank(t[b]))
            ++b;
        while (e > b && isBlank(t[e - 1]))
            --e;
    }

    qsizetype first(QStringView needle, Forward& c) const
    {
        if (c.pos == -1)
            return -1;
        if (c.pos == -2 || c.pos < b) {
            const qsizetype p = empty() ? -1 : rest().indexOf(needle);
            c.pos = p < 0 ? -1 : b + p;
        }
        if (c.pos != -1 && c.pos + needle.size() > e)
            c.pos = -1;
        return c.pos;
    }

    qsizetype last(QChar ch, Backward& c) const
    {
        if (c.pos == -1)
            return -1;
        if (c.pos == -2 || c.pos >= e) {
            const qsizetype p = empty() ? -1 : rest().lastIndexOf(ch);
            c.pos = p < 0 ? -1 : b + p;
        }
        if (c.pos != -1 && c.pos < b)
            c.pos = -1;
        return c.pos;
    }
};

// checkChat: whether to look for the chat markers. Only a message's own text needs the
// look: a nested list is part of a text already known to hold none.
QVariantMap analysisAt(QStringView text, int depth, bool checkChat = true);

// One property list: the loop of proceedData, extractKey and the value readers.
class ListReader
{
public:
    ListReader(QStringView text, int depth) : m_w(text), m_depth(depth) {}

    QVariantMap read()
    {
        QVariantMap record;
        m_w.trim();
        while (!m_w.empty()) {
            proceedData();
            if (m_w.empty())
                break;
            const QString key = extractKey();
            record.insert(key, valueFor(key));
            m_w.trim();
        }
        return record;
    }

private:
    void proceedData()
    {
        if (m_w.front() == u'[') {
            ++m_w.b;
            const qsizetype close = m_w.last(u']', m_lastClose);
            if (close != -1)
                m_w.e = close;
            m_w.trim();
        } else if (m_w.front() == u',') {
            ++m_w.b;
            m_w.trim();
        }
    }

    QString extractKey()
    {
        const qsizetype colon = m_w.first(u":", m_colon);
        if (colon == -1)
            return QString();
        const QString key = m_w.view(m_w.b, colon).toString();
        m_w.b = colon + 1;
        m_w.trim();
        return key;
    }

    QVariant valueFor(const QString& key)
    {
        if (key == u"#color")
            return parseColor();
        if (key == u"#strokelist")
            return parseStrokelist();
        if ((key == u"#msg" || key == u"#name") && !m_w.empty() && m_w.front() == u'"')
            return parseStringValue();
        return parseValue();
    }

    QVariant parseValue()
    {
        if (m_w.empty())
            return QString();
        const qsizetype comma = m_w.first(u",", m_comma);
        const qsizetype open = m_w.first(u"[", m_open);
        if (comma == -1 && open == -1) {
            const QStringView v = m_w.rest();
            m_w.b = m_w.e;
            return unquoted(v);
        }
        // A "[" that does not begin the value (a quoted title with brackets) is read as text.
        if (open != -1 && (comma == -1 || open < comma) && m_w.front() == u'[')
            return nestedList();
        if (m_w.size() >= 2 && m_w.front() == u'"' && m_w.back() == u'"') {
            const qsizetype hash = m_w.first(u"#", m_hash);
            const qsizetype colon = m_w.last(u':', m_lastColon);
            if (hash == -1 || colon == -1 || colon < hash) {
                const QString v = m_w.view(m_w.b + 1, m_w.e - 1).toString();
                m_w.b = m_w.e;
                return v;
            }
        }
        const qsizetype end = comma == -1 ? m_w.e : comma;
        const QStringView v = m_w.view(m_w.b, end);
        m_w.b = comma == -1 ? m_w.e : comma + 1;
        return unquoted(v);
    }

    // The list from its "[" to the matching "]" (quotes are not considered); an unbalanced
    // list runs to the end of the text.
    QVariant nestedList()
    {
        qsizetype level = 0;
        qsizetype end = m_w.e;
        for (qsizetype i = m_w.b; i < m_w.e; ++i) {
            const QChar c = m_w.t[i];
            if (c == u'[') {
                ++level;
            } else if (c == u']' && --level == 0) {
                end = i + 1;
                break;
            }
        }
        const QStringView list = trimBlanks(m_w.view(m_w.b, end));
        m_w.b = end;
        return analysisAt(list, m_depth + 1, false);
    }

    QVariant parseColor()
    {
        const qsizetype open = m_w.first(u"(", m_paren);
        const qsizetype close = m_w.first(u")", m_closeParen);
        if (open == -1 || close == -1) {
            // Not written as rgb(...): a plain number ("0x" hex or decimal), else black.
            const QString v = parseValue().toString().trimmed();
            bool ok = false;
            const uint n = v.startsWith(u"0x", Qt::CaseInsensitive) ? v.mid(2).toUInt(&ok, 16)
                                                                      : v.toUInt(&ok, 10);
            return uint(ok ? (n & 0xFFFFFFu) : 0u);
        }
        quint32 parts[3] = {0, 0, 0};
        if (close > open) {
            const QStringView inner = m_w.view(open + 1, close);
            int n = 0;
            for (QStringView piece : inner.tokenize(u',')) {
                if (n == 3)
                    break;
                parts[n++] = colorComponent(piece);
            }
        }
        m_w.b = close + 1;
        return uint((parts[0] << 16) | (parts[1] << 8) | parts[2]);
    }

    QVariant parseStrokelist()
    {
        const qsizetype open = m_w.first(u"[", m_open);
        const qsizetype from = open == -1 ? m_w.b : open + 1;
        qsizetype close = m_w.first(u"]", m_close);
        const qsizetype to = close == -1 ? m_w.e : std::max(close, from);
        const QStringView inner = m_w.view(from, to);
        m_w.b = close == -1 ? m_w.e : close + 1;

        // Each "digits, digits" (exactly one blank) is a point, x first; written newest first.
        QVariantList points;
        points.reserve(inner.count(u'(') + 1);
        qsizetype i = 0;
        const qsizetype n = inner.size();
        while (i < n) {
            if (!isDigit(inner[i])) {
                ++i;
                continue;
            }
            qsizetype xe = i;
            while (xe < n && isDigit(inner[xe]))
                ++xe;
            if (xe + 2 < n && inner[xe] == u',' && inner[xe + 1] == u' ' && isDigit(inner[xe + 2])) {
                qsizetype ye = xe + 2;
                while (ye < n && isDigit(inner[ye]))
                    ++ye;
                // A QPoint sits inside its QVariant: the list is one allocation however
                // long the stroke, where a record per point cost two keys and a map each.
                points.append(QVariant(QPoint(saturatedNumber(inner.sliced(i, xe - i)),
                                              saturatedNumber(inner.sliced(xe + 2, ye - xe - 2)))));
                i = ye;
            } else {
                i = xe;
            }
        }
        std::reverse(points.begin(), points.end());
        return points;
    }

    // A quoted #msg or #name ends at the first `"]` or `",`, so it may hold commas and brackets.
    QVariant parseStringValue()
    {
        const qsizetype start = m_w.b + 1;
        m_w.b = start;
        const qsizetype bracketEnd = m_w.first(u"\"]", m_quoteBracket);
        const qsizetype commaEnd = m_w.first(u"\",", m_quoteComma);
        if (bracketEnd == -1 && commaEnd == -1) {
            const QString v = m_w.e - 1 > start ? m_w.view(start, m_w.e - 1).toString() : QString();
            m_w.b = m_w.e;
            return v;
        }
        qsizetype end = bracketEnd;
        if (end == -1 || (commaEnd != -1 && commaEnd < end))
            end = commaEnd;
        const QString v = m_w.view(start, end).toString();
        m_w.b = end + 2;
        return v;
    }

    Window m_w;
    int m_depth = 1;
    Forward m_colon, m_comma, m_open, m_close, m_hash, m_paren, m_closeParen, m_quoteBracket,
        m_quoteComma;
    Backward m_lastClose, m_lastColon;
};

void reportChatField(const QString& message)
{
    LogTarget::getInstance().Log(QStringLiteral("CommandControlHelper"), QStringLiteral("concatChatData"), message);
}

// "#command: <cmd>, #data: [<data>]" with an optional ", #loginId: <id>" after the data.
QVariantMap chatRecord(QStringView text)
{
    QStringView t = trimWhite(text);
    if (t.size() >= 2 && t.front() == u'[' && t.back() == u']')
        t = t.sliced(1, t.size() - 2);

    const auto outOfForm = [] {
        return QVariantMap{{QStringLiteral("#command"), QString()}, {QStringLiteral("#data"), QString()}};
    };

    // "#command" followed by optional white space and ":".
    qsizetype cmdStart = -1;
    for (qsizetype at = t.indexOf(u"#command"); at >= 0; at = t.indexOf(u"#command", at + 1)) {
        const qsizetype c = skipWhite(t, at + 8);
        if (c < t.size() && t[c] == u':') {
            cmdStart = skipWhite(t, c + 1);
            break;
        }
    }
    if (cmdStart < 0)
        return outOfForm();

    // The command is a bare word, so it ends at the first ", #data: [". Taking a later one
    // would let a message that contains that sequence rewrite the name and the message.
    qsizetype cmdEnd = -1;
    qsizetype dataStart = -1;
    for (qsizetype comma = t.indexOf(u',', cmdStart); comma >= 0; comma = t.indexOf(u',', comma + 1)) {
        qsizetype j = skipWhite(t, comma + 1);
        if (!holdsAt(t, j, u"#data"))
            continue;
        j = skipWhite(t, j + 5);
        if (j >= t.size() || t[j] != u':')
            continue;
        j = skipWhite(t, j + 1);
        if (j >= t.size() || t[j] != u'[')
            continue;
        cmdEnd = comma;
        dataStart = j + 1;
        break;
    }
    if (dataStart < 0)
        return outOfForm();
    const qsizetype dataEnd = t.lastIndexOf(u']');
    if (dataEnd < dataStart)
        return outOfForm();

    // The two chat commands share their constant's text rather than a copy of their own.
    const QStringView commandText = trimWhite(t.sliced(cmdStart, cmdEnd - cmdStart));
    const QString command = commandText == kShowResponse       ? kShowResponse
                            : commandText == kShowPrivResponse ? kShowPrivResponse
                                                               : commandText.toString();
    const QStringView data = t.sliced(dataStart, dataEnd - dataStart);

    qsizetype j = skipWhite(t, dataEnd + 1);
    bool hasLogin = false;
    QString loginId;
    if (j < t.size() && t[j] == u',') {
        j = skipWhite(t, j + 1);
        if (holdsAt(t, j, u"#loginId")) {
            j = skipWhite(t, j + 8);
            if (j < t.size() && t[j] == u':') {
                hasLogin = true;
                loginId = t.sliced(skipWhite(t, j + 1)).toString();
            }
        }
    }

    // The data's parts between commas, found in place: the first, the last and the message
    // parts in between.
    const qsizetype firstComma = data.indexOf(u',');
    const QStringView first = firstComma < 0 ? data : data.first(firstComma);
    QString name;
    if (holdsAt(first, 0, u"#name"))
        name = betweenOuterQuotes(first);
    else
        reportChatField(MessageResource::ERROR_USER_NAME());
    std::optional<QString> to;

    // The end of the parts left for the message: a private message's last part is its "#to".
    qsizetype partsEnd = data.size();
    if (command == kShowPrivResponse) {
        to.emplace();
        if (firstComma >= 0) {
            const qsizetype lastComma = data.lastIndexOf(u',');
            const QStringView last = data.sliced(lastComma + 1);
            if (holdsAt(last, 1, u"#to"))
                *to = betweenOuterQuotes(last);
            else
                reportChatField(MessageResource::ERROR_USER_TO());
            partsEnd = lastComma;
        } else {
            reportChatField(MessageResource::ERROR_USER_TO());
        }
    }

    QString msg;
    // A second part exists when a comma stands before the end of the parts left.
    if (firstComma >= 0 && firstComma < partsEnd) {
        const QStringView rest = data.sliced(firstComma + 1, partsEnd - firstComma - 1);
        const qsizetype nextComma = rest.indexOf(u',');
        const QStringView second = nextComma < 0 ? rest : rest.first(nextComma);
        if (holdsAt(second, 1, u"#msg")) {
            // The message may hold commas: the remaining parts are taken whole.
            msg = betweenOuterQuotes(rest);
        } else {
            reportChatField(MessageResource::ERROR_USER_MSG());
        }
    } else {
        reportChatField(MessageResource::ERROR_USER_MSG());
    }
    // Copies of records with the keys in place, filled in key order: a batch of chat lines
    // is mostly these records, and this way no key is compared.
    static const QVariantMap fieldsShape{{kMsgKey, QVariant()}, {kNameKey, QVariant()}};
    static const QVariantMap privateFieldsShape{{kMsgKey, QVariant()}, {kNameKey, QVariant()}, {kToKey, QVariant()}};
    static const QVariantMap recordShape{{kCommandKey, QVariant()}, {kDataKey, QVariant()}};
    static const QVariantMap loginRecordShape{{kCommandKey, QVariant()}, {kDataKey, QVariant()}, {kLoginIdKey, QVariant()}};
    QVariantMap fields = to ? privateFieldsShape : fieldsShape;
    auto field = fields.begin(); // a tree of its own now
    field.value() = movedIn(std::move(msg));
    (++field).value() = movedIn(std::move(name));
    if (to)
        (++field).value() = movedIn(std::move(*to));
    QVariantMap record = hasLogin ? loginRecordShape : recordShape;
    auto entry = record.begin();
    entry.value() = QVariant(command);
    (++entry).value() = movedIn(std::move(fields));
    if (hasLogin)
        (++entry).value() = movedIn(std::move(loginId));
    return record;
}

// A chat message, plain or as a lecture-log entry "[#ticks: n, #datalist: <chat>]". The entry
// form counts only at the start of the text, so a chat line that quotes it stays a chat line.
QVariantMap parseChat(QStringView t)
{
    const qsizetype open = skipWhite(t, 0);
    if (open < t.size() && t[open] == u'[') {
        const qsizetype at = skipWhite(t, open + 1);
        if (holdsAt(t, at, u"#ticks:")) {
            const qsizetype d0 = skipWhite(t, at + 7);
            qsizetype d1 = d0;
            while (d1 < t.size() && isDigit(t[d1]))
                ++d1;
            qsizetype j = skipWhite(t, d1);
            if (d1 > d0 && j < t.size() && t[j] == u',') {
                j = skipWhite(t, j + 1);
                const qsizetype listStart = j + 10;
                const qsizetype listEnd = t.lastIndexOf(u']');
                if (holdsAt(t, j, u"#datalist:") && listEnd >= listStart + 1) {
                    QVariantMap record;
                    record.insert(QStringLiteral("#ticks"), t.sliced(d0, d1 - d0).toString());
                    record.insert(QStringLiteral("#datalist"),
                                  chatRecord(t.sliced(listStart, listEnd - listStart)));
                    return record;
                }
            }
        }
    }
    return chatRecord(t);
}

bool holdsChatMarker(QStringView text)
{
    // Both markers begin "#show": one search for the common stem, the rest compared in place.
    static constexpr QStringView stem = u"#show";
    for (qsizetype at = text.indexOf(stem); at >= 0; at = text.indexOf(stem, at + 1)) {
        if (holdsAt(text, at, u"#showstudentsrespons") || holdsAt(text, at, u"#showprivstudentsrespons"))
            return true;
    }
    return false;
}

QVariantMap analysisAt(QStringView text, int depth, bool checkChat)
{
    if (depth > CommandParser::MaxDepth)
        return QVariantMap();
    if (checkChat && holdsChatMarker(text))
        return parseChat(text);
    return ListReader(text, depth).read();
}

// The body of an envelope: after "#content: [" up to the "]" that is followed only by word
// characters, ":", "#", "," and white space before the final "]".
bool envelopeContent(QStringView t, QStringView* content)
{
    if (t.isEmpty() || t.back() != u']')
        return false;
    qsizetype p = t.size() - 2;
    while (p >= 0 && t[p] != u']') {
        const QChar c = t[p];
        if (!(isWordChar(c) || isWhite(c) || c == u':' || c == u'#' || c == u','))
            return false;
        --p;
    }
    if (p < 0)
        return false;
    for (qsizetype at = indexOfFolded(t, u"#content", 0); at >= 0 && at < p;
         at = indexOfFolded(t, u"#content", at + 1)) {
        qsizetype j = skipBlanks(t, at + 8);
        if (j >= t.size() || t[j] != u':')
            continue;
        j = skipBlanks(t, j + 1);
        if (j >= t.size() || t[j] != u'[')
            continue;
        if (j + 1 > p)
            return false;
        *content = t.sliced(j + 1, p - j - 1);
        return true;
    }
    return false;
}

// Whether the body's own command is "#msgstack"; gives where its batched bodies begin.
bool batchStart(QStringView c, qsizetype* dataAt)
{
    qsizetype j = skipBlanks(c, 0);
    if (!holdsAt(c, j, u"#command"))
        return false;
    j = skipBlanks(c, j + 8);
    if (j >= c.size() || c[j] != u':')
        return false;
    j = skipBlanks(c, j + 1);
    if (!holdsAt(c, j, u"#msgstack"))
        return false;
    j += 9;
    if (j < c.size() && isWordChar(c[j]))
        return false;
    *dataAt = c.size();
    for (qsizetype at = indexOfFolded(c, u"#data", j); at >= 0; at = indexOfFolded(c, u"#data", at + 1)) {
        qsizetype k = skipBlanks(c, at + 5);
        if (k < c.size() && c[k] == u':') {
            *dataAt = skipBlanks(c, k + 1);
            break;
        }
    }
    return true;
}

// ", [#command:" (with optional blanks) at a comma.
bool bodySeparatorAt(QStringView t, qsizetype comma)
{
    qsizetype j = skipBlanks(t, comma + 1);
    if (j >= t.size() || t[j] != u'[')
        return false;
    j = skipBlanks(t, j + 1);
    if (!holdsAt(t, j, u"#command"))
        return false;
    j = skipBlanks(t, j + 8);
    return j < t.size() && t[j] == u':';
}

} // namespace

QVariantList CommandParser::createMsgList(const QString& text)
{
    const QStringView t(text);
    QStringView content;
    if (!envelopeContent(t, &content))
        return {QVariantMap()};

    qsizetype dataAt = 0;
    if (!batchStart(content, &dataAt))
        return {analysisAt(content, 1)};

    // Bodies are split before every ", [#command:" that stands outside double quotes, so a
    // chat text cannot start a message of its own. Texts with unpaired quotes (written by
    // peers that do not pair them) are split at every such place.
    const QStringView part = content.sliced(dataAt);
    // The places are found in one pass that pairs quotes, and found again without only when
    // the text turns out to leave a quote unpaired; a batch's places fit on the stack.
    QVarLengthArray<qsizetype, 512> cuts;
    bool inQuote = false;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c == u'"')
            inQuote = !inQuote;
        else if (c == u',' && !inQuote && bodySeparatorAt(part, i))
            cuts.append(i);
    }
    if (inQuote) {
        cuts.clear();
        for (qsizetype i = part.indexOf(u','); i >= 0; i = part.indexOf(u',', i + 1))
            if (bodySeparatorAt(part, i))
                cuts.append(i);
    }
    QVariantList messages;
    qsizetype start = 0;
    for (const qsizetype cut : std::as_const(cuts)) {
        messages.append(movedIn(analysisAt(part.sliced(start, cut - start), 1)));
        start = skipBlanks(part, cut + 1);
    }
    messages.append(movedIn(analysisAt(part.sliced(start), 1)));
    return messages;
}

QVariantMap CommandParser::analysisData(const QString& text)
{
    return analysisAt(QStringView(text), 1);
}

QString CommandParser::writeColor(quint32 rgb)
{
    return QStringLiteral("rgb( %1, %2, %3)")
        .arg((rgb >> 16) & 0xFF)
        .arg((rgb >> 8) & 0xFF)
        .arg(rgb & 0xFF);
}

QString CommandParser::writeStrokelist(const QVariantList& pointsOldestFirst)
{
    QStringList items;
    items.reserve(pointsOldestFirst.size());
    for (auto it = pointsOldestFirst.crbegin(); it != pointsOldestFirst.crend(); ++it) {
        qint64 x = 0;
        qint64 y = 0;
        if (it->typeId() == QMetaType::QPoint) {
            x = it->toPoint().x();
            y = it->toPoint().y();
        } else {
            const QVariantMap p = it->toMap();
            x = p.value(QStringLiteral("x")).toLongLong();
            y = p.value(QStringLiteral("y")).toLongLong();
        }
        items.append(QStringLiteral("point(%1, %2)").arg(x).arg(y));
    }
    return items.join(QStringLiteral(", "));
}

QString CommandParser::quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString CommandParser::chatText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n')
            continue;
        out.append(c == u'"' ? QChar(0xFF02) : c);
    }
    return out;
}

QString CommandParser::unquoted(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

int CommandParser::intValue(const QVariant& value)
{
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}
