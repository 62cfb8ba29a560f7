/*
 * Reads a start URL text of parts separated by "/" into fields. read() checks the kind and number
 * of parts, SetUrlStartInfo() assigns them, and the fifth part goes through decrypt() and a JSON
 * parser to setFreeSpaceItem(). The conversion helpers follow script rules, so numbers and texts
 * may arrive as either kind. Too few parts leave the object not filled, while unreadable or
 * unacceptable content throws SystemError. The type decides at the end whether the object is
 * enabled.
 */
#include "shell/start/UrlStartInfo.h"

#include "shell/core/Const.h"
#include "shell/text/MessageResource.h"
#include "shell/core/SystemError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

const QString UrlStartInfo::SEP_PARAMS_KEY = QStringLiteral("/");

namespace {

// Bounds the recursion of toText(); an array nested deeper than this yields an empty text.
constexpr int kMaxTextDepth = 32;

// Number(value) of the service side's script: what a number element is read as.
double toNumber(const QJsonValue& v)
{
    // A blank text counts as 0, "12.5" as 12.5 and "abc" as NaN; arrays and objects also give NaN.
    switch (v.type()) {
    case QJsonValue::Double:
        return v.toDouble();
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::Null:
        return 0;
    case QJsonValue::String: {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return 0;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? d : std::nan("");
    }
    default:
        return std::nan("");
    }
}

// int(value): toward zero, wrapped into 32 bits; NaN and infinities give 0.
int toInt(const QJsonValue& v)
{
    const double d = toNumber(v);
    if (!std::isfinite(d))
        return 0;
    // fmod keeps the sign, so a negative remainder is lifted by 2^32 to fit the unsigned cast.
    // Both -1 and 4294967295 end as -1, and 2147483648 becomes -2147483648.
    const double wrapped = std::fmod(std::trunc(d), 4294967296.0);
    const auto u = static_cast<quint32>(static_cast<qint64>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
    return static_cast<int>(u);
}

QString numberText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole numbers below this limit are written out without exponent or decimal point: 1000000
    // stays "1000000".
    if (d == std::trunc(d) && std::fabs(d) < 1e21)
        return QString::number(d, 'f', 0);
    return QString::number(d, 'g', 17);
}

// String(value): texts as they are, numbers in their shortest form, arrays joined by ",".
QString toText(const QJsonValue& v, int depth = 0)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return numberText(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array: {
        if (depth >= kMaxTextDepth)
            return {};
        QStringList items;
        // A null inside an array becomes an empty text, unlike a null on its own: [1,null,2] gives
        // "1,,2".
        for (const QJsonValue& item : v.toArray())
            items << (item.isNull() ? QString() : toText(item, depth + 1));
        return items.join(QLatin1Char(','));
    }
    case QJsonValue::Object:
        return QStringLiteral("[object Object]");
    default:
        return QStringLiteral("undefined");
    }
}

int base64Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    // Characters outside the alphabet count as 0, and so does "=", which decode() tests for
    // itself.
    return 0;
}

[[noreturn]] void launchError()
{
    throw SystemError(MessageResource::ERROR_ANALYSIS_JSONDATA());
}

} // namespace

UrlStartInfo::UrlStartInfo(const QVariant& value)
{
    read(value);
}

// Leaves the text unread so that a derived class can call read() from its own constructor body,
// where virtual calls already reach its overrides.
UrlStartInfo::UrlStartInfo(Deferred) {}

UrlStartInfo::~UrlStartInfo() = default;

void UrlStartInfo::read(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QString)
        return;
    const QStringList parts = value.toString().split(SEP_PARAMS_KEY);
    // Three separators are the minimum; a shorter text is ignored without an error.
    if (parts.size() < 4)
        return;
    SetUrlStartInfo(parts);
}

bool UrlStartInfo::isFreeSpace() const
{
    return m_startLessonSchedule != -1 && m_endtLessonSchedule != -1 && m_lessonCapacity != -1
           && !m_studentNickname.isEmpty();
}

// With no types to accept, an object using this list ends up not enabled.
QStringList UrlStartInfo::targetTypes() const { return {}; }

// An empty part is accepted, because the parts after the fourth may be missing. "." and ".." are
// refused by name, since their characters alone would pass although they mean directories in a
// path.
bool UrlStartInfo::isSafePart(const QString& part)
{
    if (part == u"." || part == u"..")
        return false;
    for (QChar c : part) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                        || u == '-' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

void UrlStartInfo::SetUrlStartInfo(const QStringList& parts)
{
    // Parts after the sixth are ignored.
    for (int i = 0; i < parts.size() && i < 6; ++i) {
        const QString& part = parts.at(i);
        switch (i) {
        case 0:
            m_serviceId = part;
            break;
        case 1:
            m_type = part;
            break;
        case 2:
            m_opt = part;
            break;
        case 3:
            m_discernmentId = part;
            break;
        case 4: {
            // The JSON value may be of any kind; wrapping it in an array lets the parser
            // take scalars too while "1,2" still fails.
            const QByteArray json = "[" + decrypt(part).toUtf8() + "]";
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
            // The size test refuses "1,2", which parses as two elements, and also an empty fifth
            // part, which becomes "[]" with none.
            if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
                launchError();
            setFreeSpaceItem(doc.array().at(0));
            break;
        }
        case 5:
            m_playView = part;
            break;
        }
    }
    // These parts end up in request values and paths: a start URL that smuggles anything
    // else in is refused like an unreadable one.
    for (const QString* part : {&m_serviceId, &m_type, &m_opt, &m_discernmentId, &m_playView}) {
        // Runs after the assignments because setFreeSpaceItem() may have replaced m_opt; the final
        // value is the one checked.
        if (!isSafePart(*part))
            launchError();
    }
    m_enabled = targetTypes().contains(m_type);
}

QString UrlStartInfo::decrypt(const QString& text) const
{
    return decrypt(text, Const::DECRYPTKEY());
}

QString UrlStartInfo::decrypt(const QString& text, const QString& key) const
{
    QString base64 = text;
    // "/" separates the parts of the URL, so the encoded text carries "-" in its place. A blank
    // stands for "+", which URL decoding commonly turns into a blank.
    base64.replace(QLatin1Char('-'), QLatin1Char('/'));
    base64.replace(QLatin1Char(' '), QLatin1Char('+'));
    QString out = decode(base64);
    if (key.isEmpty())
        return out;
    const qsizetype n = key.size();
    for (qsizetype i = 0; i < out.size(); ++i) {
        // The key runs one position behind: with four characters the indexes go 3, 0, 1, 2, 3.
        // Adding n keeps the first one from being negative.
        const qsizetype k = (i - 1 + n) % n;
        out[i] = QChar(char16_t(out.at(i).unicode() - key.at(k).unicode()));
    }
    return out;
}

QString UrlStartInfo::decode(const QString& text)
{
    QString out;
    out.reserve(text.size() * 3 / 4 + 3);
    // Four characters give up to three values of 0 to 255, one per QChar: "TWFu" becomes "Man".
    // "TQ==" gives "M" alone, while a group cut short is filled up with "A", so "TQ" gives "M" and
    // two zero characters.
    for (qsizetype g = 0; g < text.size(); g += 4) {
        auto at = [&](qsizetype i) { return g + i < text.size() ? text.at(g + i) : QChar(u'A'); };
        const int v0 = base64Value(at(0));
        const int v1 = base64Value(at(1));
        const int v2 = base64Value(at(2));
        const int v3 = base64Value(at(3));
        out.append(QChar(char16_t(((v0 << 2) | (v1 >> 4)) & 0xFF)));
        if (at(2) != u'=')
            out.append(QChar(char16_t((((v1 & 0x0F) << 4) | (v2 >> 2)) & 0xFF)));
        if (at(3) != u'=')
            out.append(QChar(char16_t((((v2 & 0x03) << 6) | v3) & 0xFF)));
    }
    return out;
}

void UrlStartInfo::setFreeSpaceItem(const QJsonValue& value)
{
    if (!value.isArray())
        return;
    const QJsonArray a = value.toArray();
    // A value that is no array, or has fewer than six elements, leaves all fields as they were,
    // including the m_opt taken from the third part.
    if (a.size() < 6)
        return;
    m_lessonCapacity = toInt(a.at(0));
    m_studentUniqueKey = toText(a.at(1));
    m_studentNickname = toText(a.at(2));
    m_startLessonSchedule = toNumber(a.at(3));
    m_endtLessonSchedule = toNumber(a.at(4));
    // Overrides the third part of the URL.
    m_opt = toText(a.at(5));
}

UrlStartInfoStudent::UrlStartInfoStudent(const QString& text) : UrlStartInfo(Deferred{})
{
    read(text);
}

QStringList UrlStartInfoStudent::targetTypes() const
{
    return {QStringLiteral("menu"), QStringLiteral("od"), QStringLiteral("live"), QStringLiteral("movie")};
}
