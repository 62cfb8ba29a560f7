/*
 * Holds four platform and role texts for the whole run and offers shared helpers for URLs, lists,
 * texts and the application descriptor. The texts sit in one function-local record: getters fill a
 * null slot with its fallback, setters overwrite it, reset() empties it. The URL builders look in
 * the SystemParams tables first; where they fall back on the service root, that read can load the
 * settings and throw. The version and the AIR flag both run descriptorText() over bytes that are
 * read once.
 */
#include "shell/core/CommonHelper.h"

#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/net/ValidTimeData.h"

#include "shell/core/Const.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"

#include "platform/text/PercentEncoding.h"
#include "platform/text/ShiftJis.h"
#include "platform/time/Scheduler.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// A null text marks a value not yet set; an empty, non-null text counts as set.
struct PlatformValues {
    QString osType;
    QString deviceType;
    QString platformType;
    QString roleType;
};

PlatformValues& values()
{
    static PlatformValues v;
    return v;
}

// The first read before any setter stores the fallback.
const QString& valueOr(QString& slot, const QString& fallback)
{
    // Tests for null, not for empty: a setter's "" is kept, while a null QString passed to a
    // setter brings the fallback back at the next read.
    if (slot.isNull())
        slot = fallback;
    return slot;
}

// Read at the first call and kept. If the resource can't be opened the bytes stay empty for the
// whole run, so getAppVersion() gives a null text and isAirApp() false.
const QByteArray& descriptor()
{
    static const QByteArray bytes = [] {
        QFile file(QStringLiteral(":/shell/ApplicationDescriptor.xml"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

// Bool is not in the list, so strictlyEqual() keeps true and 1 apart.
bool isNumber(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool strictlyEqual(const QVariant& a, const QVariant& b)
{
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble(); // NaN never equals itself, as numbers go
    // Beyond numbers, a differing type settles it: a QStringList and a QVariantList with the same
    // texts are two different values.
    if (a.userType() != b.userType())
        return false;
    return a == b;
}

bool isList(const QVariant& v)
{
    return v.userType() == QMetaType::QVariantList || v.userType() == QMetaType::QStringList;
}

} // namespace

QString CommonHelper::osType() { return valueOr(values().osType, Const::OS_TYPE_IOS); }
void CommonHelper::setOsType(const QString& value) { values().osType = value; }
QString CommonHelper::deviceType() { return valueOr(values().deviceType, Const::DEVICE_TYPE_IPAD); }
void CommonHelper::setDeviceType(const QString& value) { values().deviceType = value; }
QString CommonHelper::platformType() { return valueOr(values().platformType, Const::PLATFORM_TYPE_IPAD); }
void CommonHelper::setPlatformType(const QString& value) { values().platformType = value; }
QString CommonHelper::roleType() { return valueOr(values().roleType, Const::ROLE_TYPE_STUDIO); }
void CommonHelper::setRoleType(const QString& value) { values().roleType = value; }

QString CommonHelper::makeRootUrl(const QString& serviceId)
{
    // The table is held in a local so that the iterator and constEnd() belong to the same object.
    const SystemParams::Table table = SystemParams::RootUrlList();
    const auto it = table.constFind(serviceId);
    return it != table.constEnd() ? *it : Const::PATH_SERVICE_URL();
}

QString CommonHelper::makeEcUrl(const QString& serviceId)
{
    return SystemParams::EcUrlList().value(serviceId, QStringLiteral(""));
}

// A listed service gives its table entry, then "live/" or "ondemand/", the id and ".kvf"; no "/"
// is put after the entry, so it has to bring its own. For an unlisted service, live lesson 12
// gives the service root plus "MPLQmodules/setupConfigurations/12.kvf".
QString CommonHelper::makeSetupServerPath(const QString& serviceId, const QString& lessonId, bool live)
{
    // A served id must not add path steps or a query of its own.
    const QString segment = QString::fromLatin1(platform::PercentEncoding::encodePathSegment(lessonId));
    const SystemParams::Table table = SystemParams::SetupUrlList();
    const auto it = table.constFind(serviceId);
    if (it != table.constEnd())
        return *it + (live ? QStringLiteral("live/") : QStringLiteral("ondemand/")) + segment + QStringLiteral(".kvf");
    return Const::PATH_SERVICE_URL()
        + StringHelper::replaceParamMsg(live ? Const::PATH_CONFIG_LIVE : Const::PATH_CONFIG_OD, {segment});
}

QVariant CommonHelper::clone(const QVariant& value)
{
    // Qt's lists, records and texts are values: a copy never shares a change with its
    // original, however deep the change.
    return value;
}

// Each element is compared with all those kept so far, so repeats within one list go too, and the
// cost grows with the square of the size. [1, "1", 2] and [2.0, 3] give [1, "1", 2, 3].
QVariantList CommonHelper::mergeArray(const QVariantList& arguments)
{
    QVariantList merged;
    for (const QVariant& argument : arguments) {
        if (!isList(argument))
            continue;
        const QVariantList list = argument.toList();
        for (const QVariant& element : list) {
            const bool seen = std::any_of(merged.cbegin(), merged.cend(),
                                          [&](const QVariant& m) { return strictlyEqual(m, element); });
            if (!seen)
                merged.append(element);
        }
    }
    return merged;
}

QVariant CommonHelper::getListValue(const QVariantMap& record, const QString& key)
{
    // Only an absent key gives ""; a null value stored under the key comes back as it is.
    const auto it = record.constFind(key);
    return it != record.constEnd() ? *it : QVariant(QStringLiteral(""));
}

QString CommonHelper::encodeGetData(const QByteArray& body)
{
    return platform::ShiftJis::decode(body);
}

QString CommonHelper::getNowStr()
{
    return QDateTime::fromMSecsSinceEpoch(platform::Time::nowMs()).toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString CommonHelper::createAnStatus(const QString& loginId)
{
    // Below four characters the two halves would overlap: "abc" would give "abbc". "abcd" stays
    // "abcd", and "abcdef" gives "abef".
    if (loginId.size() < 4)
        return QStringLiteral("");
    return loginId.left(2) + loginId.right(2);
}

QString CommonHelper::getAppVersion()
{
    return descriptorText(descriptor(), QStringLiteral("versionNumber"));
}

bool CommonHelper::isAirApp()
{
    return descriptorText(descriptor(), QStringLiteral("isair")) == QLatin1String("true");
}

// Visits start elements in document order, the root included, and stops at the first match. A
// parse error ends the loop as well, which gives a null text.
QString CommonHelper::descriptorText(const QByteArray& xml, const QString& element)
{
    QXmlStreamReader reader(xml);
    QString ns;
    bool atRoot = true;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (atRoot) {
            const auto declarations = reader.namespaceDeclarations();
            // Without a declaration ns stays null, and then elements in no namespace match.
            if (!declarations.isEmpty())
                ns = declarations.front().namespaceUri().toString();
            atRoot = false;
        }
        if (reader.name() == element && reader.namespaceUri() == ns) {
            // Text inside child elements is left out: 1.<b>x</b>2 reads as "1.2".
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
            // An error before the end tag gives null rather than the part read so far.
            return reader.hasError() ? QString() : text;
        }
    }
    return {};
}

// Clears the four texts only; the descriptor bytes, the loaded settings and the start URL stay.
void CommonHelper::reset()
{
    values() = PlatformValues();
}

QString CommonHelper::editValidTimeData(const QString& text, std::optional<qint64> nowMs)
{
    return ValidTimeData::editValidTimeData(text, nowMs);
}

std::shared_ptr<UrlStartInfo> CommonHelper::urlStartInfo()
{
    return UrlStartHolder::urlStartInfo();
}

void CommonHelper::setUrlStartInfo(std::shared_ptr<UrlStartInfo> info)
{
    UrlStartHolder::setUrlStartInfo(std::move(info));
}

bool CommonHelper::hasUrlStartInfo()
{
    return UrlStartHolder::hasUrlStartInfo();
}
