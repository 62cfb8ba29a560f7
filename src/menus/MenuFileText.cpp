#include "menus/MenuFileText.h"

#include "menus/MenuViewInfo.h"
#include "shell/core/Const.h"
#include "shell/net/KvfText.h"

#include <QStringView>

#include <cmath>
#include <limits>
#include <optional>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isKeyChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'#' || u == u'_' || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Calls fn(line) for each line of text split at CR LF, LF and CR, without copying.
template <typename Fn>
void forEachLine(QStringView text, Fn&& fn)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        fn(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    fn(text.mid(start));
}

QString unquoteEntry(const QString& value)
{
    // A quoted value counts only when its closing quote ends the value.
    if (value.size() >= 2 && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return QStringLiteral("");
}

// The header value of a line beginning with key: quoted (between a quote right behind
// the blanks and a quote ending the line, at least one character) or bare (the rest of
// the line, at least one character).
std::optional<QString> headerValue(QStringView line, const QString& key, bool quoted)
{
    if (!line.startsWith(key, Qt::CaseInsensitive))
        return std::nullopt;
    qsizetype p = key.size();
    while (p < line.size() && isBlank(line[p]))
        ++p;
    if (p >= line.size() || line[p] != u':')
        return std::nullopt;
    ++p;
    while (p < line.size() && isBlank(line[p]))
        ++p;
    const QStringView rest = line.mid(p);
    if (!quoted) {
        if (rest.isEmpty())
            return std::nullopt;
        return rest.toString();
    }
    if (rest.size() < 3 || rest.front() != u'"' || rest.back() != u'"')
        return std::nullopt;
    return rest.mid(1, rest.size() - 2).toString();
}

struct HeaderKey {
    QString key;
    bool quoted;
};

} // namespace

QString MenuFileText::lowerKeyword(const QString& value)
{
    if (!value.startsWith(u'#'))
        return value;
    QString out = value.toLower();
    if (out.endsWith(u"id"))
        out.replace(out.size() - 2, 2, QStringLiteral("ID"));
    else if (out.endsWith(u"date"))
        out.replace(out.size() - 4, 4, QStringLiteral("Date"));
    return out;
}

bool MenuFileText::readEntry(const QString& line, QString* key, QString* value)
{
    qsizetype p = 0;
    while (p < line.size() && isKeyChar(line.at(p)))
        ++p;
    if (p == 0)
        return false;
    const qsizetype keyEnd = p;
    while (p < line.size() && isBlank(line.at(p)))
        ++p;
    if (p >= line.size() || line.at(p) != u':')
        return false;
    ++p;
    while (p < line.size() && isBlank(line.at(p)))
        ++p;
    QString v = line.mid(p);
    if (v.startsWith(u'"'))
        v = unquoteEntry(v);
    else
        v = lowerKeyword(v);
    *key = lowerKeyword(line.left(keyEnd));
    *value = v;
    return true;
}

QVariantMap MenuFileText::readEntries(const QString& blockText)
{
    QVariantMap record;
    forEachLine(blockText, [&](QStringView line) {
        QString key;
        QString value;
        if (readEntry(line.toString(), &key, &value))
            record.insert(key, value);
    });
    return record;
}

namespace {

// The inside of each block: from the line after its opening tag up to its closing tag,
// so that text behind the opening tag is ignored and text before the closing tag stays.
QVariantList blockRecords(const QString& text, const QString& name, bool atLineStart)
{
    QVariantList out;
    const qsizetype closeSize = name.size() + 3;
    for (const auto& [pos, len] : KvfText::blockSpans(text, name, atLineStart)) {
        const qsizetype end = pos + len - closeSize;
        qsizetype from = pos + name.size() + 2;
        while (from < end && text.at(from) != u'\r' && text.at(from) != u'\n')
            ++from;
        out.append(from < end ? MenuFileText::readEntries(text.mid(from, end - from)) : QVariantMap());
    }
    return out;
}

} // namespace

QVariantList MenuFileText::readItems(const QString& text)
{
    return blockRecords(text, QStringLiteral("menuItem"), true);
}

QVariantMap MenuFileText::readSuccess(const QString& text)
{
    QVariantMap merged;
    for (const QVariant& block : blockRecords(text, QStringLiteral("success"), true)) {
        const QVariantMap record = block.toMap();
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

int MenuFileText::refreshSecOf(const QString& value)
{
    // A leading integer decides whether there is a number at all.
    qsizetype p = 0;
    while (p < value.size() && value.at(p).isSpace())
        ++p;
    if (p < value.size() && (value.at(p) == u'+' || value.at(p) == u'-'))
        ++p;
    if (p >= value.size() || !value.at(p).isDigit() || value.at(p).unicode() > 0x7f)
        return Const::DEFAULT_MENU_REFRESH_SEC;
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || std::isnan(number))
        return 0;
    const double cut = std::trunc(number);
    if (cut >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (cut <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(cut);
}

void MenuFileText::readHeader(const QString& text, MenuViewInfo& model)
{
    enum { Background, Logo, Refresh, Hls, FlvServer, FlvName, TypeIos, TypeAndroid, TypePc, Count };
    static const HeaderKey keys[Count] = {
        {QStringLiteral("#backGroundURL"), true},  {QStringLiteral("#LogoLinkedURL"), true},
        {QStringLiteral("#refreshSec"), false},    {QStringLiteral("#HLSURL"), true},
        {QStringLiteral("#FLVSURL"), true},        {QStringLiteral("#FLVURL"), true},
        {QStringLiteral("#iOSStreamingType"), false}, {QStringLiteral("#andoridStreamingType"), false},
        {QStringLiteral("#PCStreamingType"), false},
    };
    std::optional<QString> found[Count];
    forEachLine(text, [&](QStringView line) {
        if (line.isEmpty() || line.front() != u'#')
            return;
        for (int k = 0; k < Count; ++k) {
            if (auto v = headerValue(line, keys[k].key, keys[k].quoted))
                found[k] = std::move(v);
        }
    });
    model.setBackGroundURL(found[Background].value_or(QStringLiteral("")));
    model.setLogoLinkedURL(found[Logo].value_or(QStringLiteral("")));
    model.setRefreshSec(found[Refresh] ? refreshSecOf(*found[Refresh]) : Const::DEFAULT_MENU_REFRESH_SEC);
    model.setStreamingPass(found[Hls].value_or(QStringLiteral("")));
    model.setStreamingRTMPServerPass(found[FlvServer].value_or(QStringLiteral("")));
    model.setStreamingRTMPPass(found[FlvName].value_or(QStringLiteral("")));
    if (found[TypeIos])
        model.setStreamingTypeiOs(*found[TypeIos]);
    if (found[TypeAndroid])
        model.setStreamingTypeAndroid(*found[TypeAndroid]);
    if (found[TypePc])
        model.setStreamingTypePC(*found[TypePc]);
}
