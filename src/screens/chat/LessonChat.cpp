#include "screens/chat/LessonChat.h"

#include "screens/chat/ChatListModel.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/core/User.h"
#include "shell/text/MessageResource.h"

#include <QVariantMap>

LessonChat::LessonChat(LessonViewInfo* info, LectureLogic* logic, ChatListModel* list, Hooks hooks, QObject* parent)
    : QObject(parent), m_info(info), m_logic(logic), m_list(list), m_hooks(std::move(hooks))
{
}

LessonChat::Action LessonChat::classify(const QString& name, const QString& msg, bool initMode, bool studentSlot)
{
    if (msg == Const::CHAT_SPECIAL_ALIVE)
        return Action::Drop;
    const bool lecturer = !studentSlot && name == Const::CHAT_KOUSHI_STRING;
    if (lecturer && msg == Const::CHAT_SPECIAL_START_LESSON)
        return Action::StartLesson;
    if (lecturer && msg == Const::CHAT_SPECIAL_END_LESSON && !initMode)
        return Action::FinishLesson;
    if (msg == Const::CHAT_SPECIAL_BYTES)
        return Action::ShowFreeBytes;
    if (msg == Const::CHAT_SPECIAL_STATUS)
        return Action::ShowStatus;
    if (msg == Const::CHAT_SPECIAL_SETUP)
        return Action::ShowSetup;
    if (msg == Const::CHAT_SPECIAL_ZZZ)
        return Action::Drop;
    return Action::ShowLine;
}

QString LessonChat::choiceOf(const QString& text)
{
    if (text.size() < 2 || text.at(1) != u'.')
        return {};
    const QChar d = text.at(0);
    if (d < u'1' || d > QChar(u'0' + Const::SELECT_ITEM_COUNT))
        return {};
    return QString(d);
}

void LessonChat::addChatMsg(const QString& name, const QString& msg, bool own, const QString& to)
{
    Q_UNUSED(own);
    const bool initMode = hook(m_hooks.initMode);
    switch (classify(name, msg, initMode, hook(m_hooks.studentSlot))) {
    case Action::Drop:
        return;
    case Action::StartLesson:
        if (!initMode) {
            if (m_hooks.eraseBoards)
                m_hooks.eraseBoards();
            if (m_hooks.checkSession)
                m_hooks.checkSession();
        }
        return;
    case Action::FinishLesson:
        if (m_hooks.finishLesson)
            m_hooks.finishLesson();
        return;
    case Action::ShowFreeBytes:
        show(name, msg, m_logic->makeFreeMemoryMessage());
        return;
    case Action::ShowStatus:
        show(name, msg, m_logic->makeStatusMessage());
        return;
    case Action::ShowSetup:
        show(name, msg, m_logic->makeSystemMessage());
        return;
    case Action::ShowLine:
        break;
    }
    if (m_info->SelectionShow())
        countAnswer(name, msg);
    if (!hook(m_hooks.seeking) && m_hooks.responseGraph)
        m_hooks.responseGraph(msg);
    QVariantMap item{{QStringLiteral("name"), name}, {QStringLiteral("msg"), msg}};
    show(name, msg, m_logic->makeChatMsg(item, to));
}

void LessonChat::countAnswer(const QString& name, const QString& msg)
{
    const QString choice = choiceOf(msg);
    if (choice.isEmpty())
        return;
    if (m_info->countSelectionAnswer(name, choice))
        emit selectionTallyChanged();
}

void LessonChat::show(const QString& name, const QString& msg, const QString& chatItem)
{
    m_list->addLine(name, msg, chatItem);
    if (!hook(m_hooks.seeking) && m_hooks.scrollToTop)
        m_hooks.scrollToTop();
    if (hook(m_hooks.freeSpace) && m_hooks.updateStudentOrderList)
        m_hooks.updateStudentOrderList();
}

QStringList LessonChat::selectionLabels() const
{
    QStringList labels;
    const int sum = m_info->SelectionSum();
    const auto counts = m_info->SelectionList();
    for (int n = 1; n <= Const::SELECT_ITEM_COUNT; ++n) {
        const int count = counts.value(QString::number(n));
        // Whole percent in integers, so that e.g. 29 of 100 reads 29 and not 28.
        const int percent = sum > 0 ? int(qint64(count) * 100 / sum) : 0;
        labels << QString::number(percent) + Const::SELECT_LABEL_SUFFIX;
    }
    return labels;
}

QList<int> LessonChat::selectionBarWidths() const
{
    QList<int> widths;
    const auto counts = m_info->SelectionList();
    for (int n = 1; n <= Const::SELECT_ITEM_COUNT; ++n)
        widths << Const::SELECT_GRAPH_WIDTH * counts.value(QString::number(n));
    return widths;
}

void LessonChat::sendMessage(const QString& text, const QString& to)
{
    const std::optional<User> me = SystemParams::UserInfo();
    QVariantMap record{{QStringLiteral("name"), me ? me->Id() : QString()},
                       {QStringLiteral("msg"), text},
                       {QStringLiteral("loginId"), me ? me->LoginId() : QString()}};
    QString command;
    if (to.isEmpty()) {
        if (m_info->SelectionShow() && !choiceOf(text).isEmpty()) {
            if (m_hooks.clearSelectItemsOnly)
                m_hooks.clearSelectItemsOnly(true);
            m_info->setSelectionAnswer(true);
        }
        command = QStringLiteral("#showstudentsrespons");
    } else {
        record.insert(QStringLiteral("to"), to);
        command = QStringLiteral("#showprivstudentsrespons");
    }
    if (m_hooks.sendCommand)
        m_hooks.sendCommand(command, record);
}

LessonChat::SendResult LessonChat::sendExec(const QString& input, const QString& target)
{
    if (m_info->ChatMode() == Const::CHAT_PERMIT_NG)
        return SendResult::NotAllowed;
    if (target.isEmpty() || input.isEmpty())
        return SendResult::Nothing;
    sendMessage(input, target == Const::CHAT_ALL_STRING ? QString() : target);
    return SendResult::Sent;
}

LessonChat::ChatTargets LessonChat::chatSendList(int chatModePrv, const QList<User>& students)
{
    ChatTargets targets;
    targets.ids << Const::CHAT_ALL_STRING << Const::CHAT_KOUSHI_STRING;
    if (chatModePrv == Const::CHAT_PERMIT_PART) {
        targets.selected = 1;
        return targets;
    }
    for (const User& u : students)
        targets.ids << u.Id();
    return targets;
}

bool LessonChat::targetListOpens(int chatModePrv)
{
    return chatModePrv == Const::CHAT_PERMIT_OK;
}

bool LessonChat::nextShutterShown(bool shown, std::optional<bool> lock)
{
    return lock ? !*lock : !shown;
}

QString LessonChat::chatListLabel(bool shutterShown)
{
    return shutterShown ? MessageResource::SHOW_CHAT() : MessageResource::HIDE_CHAT();
}
