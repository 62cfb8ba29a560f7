#include "SoServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

using namespace platform::rtmp;

namespace {

SoServer::ControlReply jsonReply(const QJsonObject& object, int status = 200)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

SoServer::ControlReply errorReply(const QString& problem, int status = 400)
{
    return jsonReply(QJsonObject{{"error", problem}}, status);
}

// JSON numbers that are whole and fit 29 bits become ints (AMF3 integers), as a Flash
// client would write them; the rest stay doubles.
QVariant fromJson(const QJsonValue& v, int depth = 0)
{
    if (depth > kAmfMaxDepth)
        return QVariant();
    switch (v.type()) {
    case QJsonValue::Null:
        return QVariant::fromValue(nullptr);
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d >= amf3::kMinInteger && d <= amf3::kMaxInteger && d == std::floor(d))
            return int(d);
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : v.toArray())
            list.append(fromJson(item, depth + 1));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            map.insert(it.key(), fromJson(it.value(), depth + 1));
        return map;
    }
    case QJsonValue::Undefined:
        break;
    }
    return QVariant();
}

// The slots in the order a listing gives them: the lecturer's serial slots last, by serial,
// so that a listing too long for one message never brings a serial after a higher one
// (a client drops such a serial), nor the lesson's own slots after its serials.
QList<SoProperty> listing(const QVariantMap& data)
{
    QList<SoProperty> out;
    QList<std::pair<qint64, SoProperty>> serials;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        bool ok = false;
        const qint64 serial = it.key().startsWith(QLatin1String("@Koushi")) ? it.key().mid(7).toLongLong(&ok) : 0;
        if (ok)
            serials.append({serial, SoProperty{it.key(), it.value()}});
        else
            out.append({it.key(), it.value()});
    }
    std::stable_sort(serials.begin(), serials.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [serial, p] : serials)
        out.append(std::move(p));
    return out;
}

} // namespace

void SoServer::send(SoClient* client, const QString& name, const QList<SoEvent>& events)
{
    if (events.isEmpty())
        return;
    SharedObjectMessage m;
    m.name = name;
    m.version = m_objects.value(name).version;
    m.events = events;
    client->sendSharedObject(m);
}

void SoServer::handle(SoClient* client, const SharedObjectMessage& message)
{
    Object& o = m_objects[message.name];
    QList<SoEvent> toWriter;
    QList<SoEvent> toOthers;
    QList<SoEvent> toAll;
    for (const SoEvent& e : message.events) {
        switch (e.type) {
        case SoEventType::Use: {
            if (!o.users.contains(client))
                o.users.append(client);
            QList<SoEvent> state{SoEvent::of(SoEventType::UseSuccess), SoEvent::of(SoEventType::Clear)};
            if (!o.data.isEmpty()) {
                SoEvent all = SoEvent::of(SoEventType::Change);
                all.properties = listing(o.data);
                state.append(all);
            }
            toWriter.append(state);
            break;
        }
        case SoEventType::Release:
            o.users.removeAll(client);
            break;
        case SoEventType::RequestChange:
            if (!o.users.contains(client))
                break; // only users may write
            for (const SoProperty& p : e.properties) {
                if (!m_clientNumbers.contains(client))
                    m_clientNumbers.insert(client, ++m_lastClientNumber);
                o.writes.append(QJsonObject{{"client", m_clientNumbers.value(client)},
                                            {"slot", p.name},
                                            {"value", QJsonValue::fromVariant(p.value)}});
                o.data.insert(p.name, p.value);
                ++o.version;
                toWriter.append(SoEvent::named(SoEventType::Success, p.name));
                toOthers.append(SoEvent::change(SoEventType::Change, p.name, p.value));
            }
            break;
        case SoEventType::RequestRemove:
            if (!o.users.contains(client))
                break;
            for (const QString& n : e.names) {
                if (!o.data.remove(n))
                    continue;
                ++o.version;
                toWriter.append(SoEvent::named(SoEventType::Success, n));
                toOthers.append(SoEvent::named(SoEventType::Remove, n));
            }
            break;
        case SoEventType::SendMessage:
            if (o.users.contains(client))
                toAll.append(e);
            break;
        default:
            break; // events only a server sends
        }
    }
    const QList<SoClient*> users = o.users;
    for (SoClient* user : users) {
        QList<SoEvent> events = user == client ? toWriter + toAll : toOthers + toAll;
        send(user, message.name, events);
    }
    // A client that released the object still gets the answers to its own requests.
    if (!users.contains(client))
        send(client, message.name, toWriter);
}

void SoServer::clientGone(SoClient* client)
{
    m_clientNumbers.remove(client);
    for (Object& o : m_objects)
        o.users.removeAll(client);
}

quint32 SoServer::write(const QString& name, const QList<SoProperty>& changes)
{
    Object& o = m_objects[name];
    QList<SoEvent> events;
    for (const SoProperty& p : changes) {
        o.data.insert(p.name, p.value);
        ++o.version;
        events.append(SoEvent::change(SoEventType::Change, p.name, p.value));
    }
    // A copy: a client that cannot be sent to is dropped meanwhile.
    const QList<SoClient*> users = o.users;
    for (SoClient* user : users)
        send(user, name, events);
    return o.version;
}

quint32 SoServer::remove(const QString& name, const QStringList& slotNames)
{
    Object& o = m_objects[name];
    QList<SoEvent> events;
    for (const QString& n : slotNames) {
        if (o.data.remove(n)) {
            ++o.version;
            events.append(SoEvent::named(SoEventType::Remove, n));
        }
    }
    const QList<SoClient*> users = o.users;
    for (SoClient* user : users)
        send(user, name, events);
    return o.version;
}

void SoServer::reset()
{
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        it->data.clear();
        it->writes = QJsonArray();
        it->version = 0;
        const QList<SoClient*> users = it->users;
        for (SoClient* user : users)
            send(user, it.key(), {SoEvent::of(SoEventType::Clear)});
    }
}

QVariantMap SoServer::slotsOf(const QString& name) const
{
    return m_objects.value(name).data;
}

quint32 SoServer::version(const QString& name) const
{
    return m_objects.value(name).version;
}

int SoServer::userCount(const QString& name) const
{
    return int(m_objects.value(name).users.size());
}

SoServer::ControlReply SoServer::controlWrite(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (!doc.isObject())
        return errorReply(QStringLiteral("a JSON object is needed: ") + error.errorString());
    const QJsonObject o = doc.object();
    const QString name = o.value("name").toString();
    if (name.isEmpty())
        return errorReply(QStringLiteral("name is missing"));

    if (o.contains("remove")) {
        QStringList names;
        const QJsonValue r = o.value("remove");
        if (r.isArray()) {
            for (const QJsonValue& n : r.toArray())
                names << n.toString();
        } else if (r.isBool() && r.toBool() && o.value("slot").isString()) {
            names << o.value("slot").toString();
        } else {
            return errorReply(QStringLiteral("remove takes a list of slots, or true with slot"));
        }
        return jsonReply({{"version", double(remove(name, names))}});
    }

    QList<SoProperty> changes;
    if (o.value("slots").isObject()) {
        const QJsonObject s = o.value("slots").toObject();
        for (auto it = s.begin(); it != s.end(); ++it)
            changes.append({it.key(), fromJson(it.value())});
    } else if (o.value("slot").isString() && !o.value("slot").toString().isEmpty()) {
        if (!o.contains("value"))
            return errorReply(QStringLiteral("value is missing"));
        changes.append({o.value("slot").toString(), fromJson(o.value("value"))});
    } else {
        return errorReply(QStringLiteral("slot and value, or slots, are needed"));
    }
    return jsonReply({{"version", double(write(name, changes))}});
}

SoServer::ControlReply SoServer::control(const QByteArray& method, const QByteArray& path,
                                         const QByteArray& query, const QByteArray& body)
{
    if (path == "/__control/so" && method == "POST")
        return controlWrite(body);
    if (path == "/__control/so/reset" && method == "POST") {
        reset();
        return jsonReply({});
    }
    if (path == "/__control/so" && method == "GET") {
        const QString name = QUrlQuery(QString::fromUtf8(query)).queryItemValue("name", QUrl::FullyDecoded);
        QJsonObject slotsJson;
        const QVariantMap data = slotsOf(name);
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            slotsJson.insert(it.key(), QJsonValue::fromVariant(it.value()));
        return jsonReply({{"name", name},
                          {"version", double(version(name))},
                          {"users", userCount(name)},
                          {"slots", slotsJson},
                          {"writes", m_objects.value(name).writes}});
    }
    return errorReply(QStringLiteral("unknown control path"), 404);
}
