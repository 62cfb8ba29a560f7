#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

// A start URL of the app's own scheme, without its "mplq://" prefix: service id, start
// type, option, discernment id, an optional enciphered free-space part and an optional
// play view, separated by "/". Only `enabled` changes after construction.
class UrlStartInfo
{
public:
    static const QString SEP_PARAMS_KEY;

    // A text is read as a start URL; any other value leaves every field at its default.
    // Throws SystemError (the launch error) when the free-space part is not valid JSON
    // or a part holds a character that could leave its place in a path or request.
    explicit UrlStartInfo(const QVariant& value = {});
    virtual ~UrlStartInfo();

    QString serviceId() const { return m_serviceId; }
    QString type() const { return m_type; }
    QString opt() const { return m_opt; }
    QString discernmentId() const { return m_discernmentId; }
    QString playView() const { return m_playView; }
    int lessonCapacity() const { return m_lessonCapacity; }
    QString studentUniqueKey() const { return QStringLiteral("<<") + m_studentUniqueKey + QStringLiteral(">>"); }
    QString studentNickname() const { return m_studentNickname; }
    double startLessonSchedule() const { return m_startLessonSchedule; }
    double endtLessonSchedule() const { return m_endtLessonSchedule; }
    QString studentID() const { return m_studentNickname + studentUniqueKey(); }
    bool isFreeSpace() const;
    bool isMovieView() const { return m_playView == u"movie"; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // Fills the fields from the parts and decides `enabled`.
    void SetUrlStartInfo(const QStringList& parts);
    // Deciphers the free-space part with the start-URL key (or the key given).
    QString decrypt(const QString& text) const;
    QString decrypt(const QString& text, const QString& key) const;
    // Base64 (standard alphabet) read in groups of four; each byte becomes the character
    // of that code. A missing character of a group, or one outside the alphabet, counts
    // as "A"; "=" in third or fourth place drops that group's second or third byte.
    static QString decode(const QString& text);

    virtual QStringList targetTypes() const;

protected:
    // For the forms with their own accepted types: they call read() in their constructor
    // so that their overrides take part.
    struct Deferred {};
    explicit UrlStartInfo(Deferred);
    void read(const QVariant& value);

    virtual void setFreeSpaceItem(const QJsonValue& value);

private:
    static bool isSafePart(const QString& part);

    QString m_serviceId;
    QString m_type;
    QString m_opt;
    QString m_discernmentId;
    QString m_playView;
    int m_lessonCapacity = -1;
    QString m_studentUniqueKey;
    QString m_studentNickname;
    double m_startLessonSchedule = -1;
    double m_endtLessonSchedule = -1;
    bool m_enabled = false;
};

// The student app's start URL: accepts the types "menu", "od", "live" and "movie".
class UrlStartInfoStudent : public UrlStartInfo
{
public:
    explicit UrlStartInfoStudent(const QString& text = {});
    QStringList targetTypes() const override;
};
