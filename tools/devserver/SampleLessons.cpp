#include "SampleLessons.h"

#include "platform/text/ShiftJis.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>

#include <httplib.h>

#include <thread>

namespace {

quint32 le(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(b[at + i]);
    return v;
}

std::string formValue(const httplib::Request& req, const std::string& name)
{
    if (req.has_param(name))
        return req.get_param_value(name);
    if (req.has_file(name))
        return req.get_file_value(name).content;
    return {};
}

} // namespace

struct SampleLessons::State
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    QMutex mutex;
    int issued = 0;
    QHash<QString, QString> keys; // connect key -> lesson id
    QJsonArray uploads;

    void uploadCast(const httplib::Request& req, httplib::Response& res)
    {
        const QString lesson = QString::fromStdString(formValue(req, "sorvantiid"));
        if (lesson.isEmpty()) {
            res.status = 400;
            res.set_content("no lesson id", "text/plain");
            return;
        }
        QString key;
        {
            QMutexLocker lock(&mutex);
            key = QStringLiteral("ck-%1-%2").arg(lesson).arg(++issued);
            keys.insert(key, lesson);
        }
        const QString text = QStringLiteral("<uri>\"http://127.0.0.1:%1/upload/receive\"</uri>\r<connectKey>\"%2\"</connectKey>\r")
                                 .arg(port)
                                 .arg(key);
        res.status = 200;
        res.set_content(platform::ShiftJis::encode(text).toStdString(), "text/plain; charset=Shift_JIS");
    }

    void receive(const httplib::Request& req, httplib::Response& res)
    {
        const QString key = QString::fromStdString(formValue(req, "connectkey"));
        if (key.isEmpty() || !req.has_file("mplqfiles") || req.get_file_value("mplqfiles").filename.empty()) {
            res.status = 400;
            res.set_content("connectkey and mplqfiles are required", "text/plain");
            return;
        }
        QMutexLocker lock(&mutex);
        if (!keys.contains(key)) {
            res.status = 403;
            res.set_content("unknown connect key", "text/plain");
            return;
        }
        const auto& file = req.get_file_value("mplqfiles");
        const QByteArray archive = QByteArray::fromStdString(file.content);
        QJsonObject entry;
        entry.insert("connectkey", key);
        entry.insert("sorvantiid", keys.value(key));
        entry.insert("filename", QString::fromStdString(file.filename));
        entry.insert("size", qint64(archive.size()));
        entry.insert("archiveBase64", QString::fromLatin1(archive.toBase64()));
        entry.insert("entries", SampleLessons::zipEntries(archive));
        uploads.append(entry);
        res.status = 200;
        res.set_content("OK", "text/plain");
    }
};

SampleLessons::SampleLessons()
    : m_state(std::make_unique<State>())
{
}

SampleLessons::~SampleLessons()
{
    m_state->server.stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

bool SampleLessons::start()
{
    State& st = *m_state;
    st.server.Post(R"(.*/uploadCast)", [&st](const httplib::Request& req, httplib::Response& res) { st.uploadCast(req, res); });
    st.server.Post("/upload/receive", [&st](const httplib::Request& req, httplib::Response& res) { st.receive(req, res); });
    st.server.Get("/__control/uploads", [&st](const httplib::Request&, httplib::Response& res) {
        QMutexLocker lock(&st.mutex);
        res.set_content(QJsonDocument(st.uploads).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
    st.server.Post("/__control/uploads/reset", [&st](const httplib::Request&, httplib::Response& res) {
        QMutexLocker lock(&st.mutex);
        st.uploads = QJsonArray();
        st.keys.clear();
        res.set_content("{}", "application/json");
    });
    st.server.set_keep_alive_timeout(1);
    st.port = st.server.bind_to_any_port("127.0.0.1");
    if (st.port <= 0)
        return false;
    st.thread = std::thread([&st] { st.server.listen_after_bind(); });
    return true;
}

int SampleLessons::port() const
{
    return m_state->port;
}

QJsonArray SampleLessons::zipEntries(const QByteArray& zip)
{
    // The end record: the last "PK\5\6" in the final 64 KiB + 22 bytes.
    const qsizetype minEnd = qMax<qsizetype>(0, zip.size() - 65557);
    qsizetype end = -1;
    for (qsizetype at = zip.size() - 22; at >= minEnd; --at) {
        if (le(zip, at, 4) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return {};
    const quint32 count = le(zip, end + 10, 2);
    const quint32 dirSize = le(zip, end + 12, 4);
    const quint32 dirOffset = le(zip, end + 16, 4);
    if (qint64(dirOffset) + dirSize > end)
        return {};
    QJsonArray out;
    qsizetype at = dirOffset;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 46 > end || le(zip, at, 4) != 0x02014b50)
            return {};
        const quint32 nameLen = le(zip, at + 28, 2);
        const quint32 extraLen = le(zip, at + 30, 2);
        const quint32 commentLen = le(zip, at + 32, 2);
        if (at + 46 + qint64(nameLen) + extraLen + commentLen > end)
            return {};
        QJsonObject e;
        e.insert("name", QString::fromUtf8(zip.mid(at + 46, nameLen)));
        e.insert("hostSystem", int(le(zip, at + 5, 1)));
        e.insert("flags", int(le(zip, at + 8, 2)));
        e.insert("method", int(le(zip, at + 10, 2)));
        e.insert("crc32", qint64(le(zip, at + 16, 4)));
        e.insert("compressedSize", qint64(le(zip, at + 20, 4)));
        e.insert("size", qint64(le(zip, at + 24, 4)));
        e.insert("mode", int(le(zip, at + 38, 4) >> 16));
        out.append(e);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}
