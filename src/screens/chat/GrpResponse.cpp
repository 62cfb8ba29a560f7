#include "screens/chat/GrpResponse.h"

#include "shell/core/Const.h"
#include "shell/text/LocalizeHelper.h"

#include <QVariantMap>

const QString GrpResponse::IMAGE_DEFAULT = QStringLiteral("assets/feeling9.png");
const QStringList GrpResponse::IMAGE_YES = {QStringLiteral("assets/feeling5.png"), QStringLiteral("assets/feeling6.png"),
                                            QStringLiteral("assets/feeling7.png"), QStringLiteral("assets/feeling8.png")};
const QStringList GrpResponse::IMAGE_NO = {QStringLiteral("assets/feeling1.png"), QStringLiteral("assets/feeling2.png"),
                                           QStringLiteral("assets/feeling3.png"), QStringLiteral("assets/feeling4.png")};

namespace {
constexpr int kNoSendLevel = 99;
}

GrpResponse::GrpResponse(QObject* parent) : QObject(parent), m_face(IMAGE_DEFAULT) {}

GrpResponse::~GrpResponse()
{
    platform::Time::scheduler().cancel(m_timer);
}

void GrpResponse::setResponseInfo(const QVariantList& yesWords, const QVariantList& noWords, SendFunc sendFunc)
{
    m_msgListYes = yesWords;
    m_msgListNo = noWords;
    m_sendFunc = std::move(sendFunc);
    emit changed();
}

QString GrpResponse::label(const QVariantList& words, int status)
{
    if (words.isEmpty())
        return {};
    return LocalizeHelper::localString(words.value(status).toMap().value(QStringLiteral("text")).toString());
}

QString GrpResponse::yesLabel() const
{
    return label(m_msgListYes, m_statusYes);
}

QString GrpResponse::noLabel() const
{
    return label(m_msgListNo, m_statusNo);
}

bool GrpResponse::resetPending() const
{
    return platform::Time::scheduler().isActive(m_timer);
}

void GrpResponse::btnResYes_clickHandler()
{
    tap(m_msgListYes, m_statusYes, IMAGE_YES);
}

void GrpResponse::btnResNo_clickHandler()
{
    tap(m_msgListNo, m_statusNo, IMAGE_NO);
}

void GrpResponse::tap(const QVariantList& words, int& status, const QStringList& faces)
{
    if (words.isEmpty())
        return;
    const int level = words.value(status).toMap().value(QStringLiteral("val")).toInt();
    if (level == kNoSendLevel)
        return;
    m_face = faces.value(qBound(0, level, int(faces.size()) - 1));
    const QString sent = label(words, status);
    if (status < words.size() - 1)
        ++status;
    emit changed();
    if (m_sendFunc)
        m_sendFunc(sent);

    auto& scheduler = platform::Time::scheduler();
    scheduler.cancel(m_timer);
    m_timer = scheduler.startOnce(Const::RESPONSE_BTN_RESET_TIME, [this] { resetTimer_handler(); }, this);
}

void GrpResponse::resetTimer_handler()
{
    m_statusYes = 0;
    m_statusNo = 0;
    m_face = IMAGE_DEFAULT;
    m_timer = 0;
    emit changed();
}
