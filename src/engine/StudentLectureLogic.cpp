/*
 * Ties the base lecture reading to a lesson screen's controller. Load completion goes straight to
 * the controller, while class text and load errors pass through the base handling first and then
 * through a follow-up step that is given the controller. A dispatcher is built on the controller's
 * screen and handed back to the controller.
 */
#include "engine/StudentLectureLogic.h"

#include "engine/ILectureLogicHost.h"
#include "engine/ILessonScreen.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "shell/core/Const.h"

// The base is built from the parameter because m_controller is not set yet; the controller must
// not be null.
StudentLectureLogic::StudentLectureLogic(ILectureLogicHost* controller, QObject* parent)
    : LectureLogic(controller->lessonInfo(), controller->comuHelper(), controller->studentNameList(),
                   controller->studentOrderList(), parent)
    , m_controller(controller)
{
}

void StudentLectureLogic::completeLoadFiles()
{
    m_controller->completeLoadFiles();
}

void StudentLectureLogic::cbReadClass(const QString& text)
{
    LectureLogic::cbReadClass(text);
    followChain(text, m_controller);
}

void StudentLectureLogic::cbFileLoadError(int errorId)
{
    LectureLogic::cbFileLoadError(errorId);
    reportLoadError(errorId, m_controller);
}

void StudentLectureLogic::createDispatcher(const QString& userId)
{
    m_controller->setScHelper(makeDispatcher(m_controller, userId));
}

CommandControlHelper* StudentLectureLogic::makeDispatcher(ILectureLogicHost* controller, const QString& userId)
{
    ILessonScreen* screen = controller->targetScreen();
    const LessonViewInfo& info = *controller->lessonInfo();
    // The three callbacks capture the raw screen pointer, so the screen must outlive their use.
    auto receive = [screen](const QString& text, ICommandChannel::SlotKind kind) { screen->getMessage(text, kind); };
    auto board = [screen](int boardNo) { screen->setActiveWb(boardNo); };
    auto afterInit = [screen] { screen->setAfterInitFunc(); };
    return new StudentCommandHelper(screen, userId, Const::SEND_RECIPIENTS, info.FlashUrl(), info.ClassID(),
                                    receive, board, afterInit);
}
