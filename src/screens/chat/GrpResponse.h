#pragma once

#include "platform/time/Scheduler.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

#include <functional>

// The response buttons' logic: a ladder of yes words and one of no words, each tap sending
// the side's current word and climbing one step, with the face of the word's level; the
// "[送信不可]" step ignores taps. Both ladders and the face return to their start 3 s after
// the last accepted tap on either button.
class GrpResponse : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lesson screen's controller")
    Q_PROPERTY(QString yesLabel READ yesLabel NOTIFY changed)
    Q_PROPERTY(QString noLabel READ noLabel NOTIFY changed)
    Q_PROPERTY(QString face READ face NOTIFY changed)
public:
    static const QString IMAGE_DEFAULT;
    static const QStringList IMAGE_YES; // levels 0 to 3
    static const QStringList IMAGE_NO;

    explicit GrpResponse(QObject* parent = nullptr);
    ~GrpResponse() override;

    using SendFunc = std::function<void(const QString& text)>;
    // Word lists of {val: level, text: word} records; an absent or empty list leaves its button
    // with an empty label that ignores taps.
    void setResponseInfo(const QVariantList& yesWords, const QVariantList& noWords, SendFunc sendFunc);

    Q_INVOKABLE void btnResYes_clickHandler();
    Q_INVOKABLE void btnResNo_clickHandler();

    QString yesLabel() const;
    QString noLabel() const;
    QString face() const { return m_face; }
    int statusYes() const { return m_statusYes; }
    int statusNo() const { return m_statusNo; }
    bool resetPending() const;

signals:
    void changed();

private:
    void tap(const QVariantList& words, int& status, const QStringList& faces);
    void resetTimer_handler();
    static QString label(const QVariantList& words, int status);

    int m_statusNo = 0;
    int m_statusYes = 0;
    QVariantList m_msgListNo;
    QVariantList m_msgListYes;
    SendFunc m_sendFunc;
    QString m_face;
    platform::TimerId m_timer = 0;
};
