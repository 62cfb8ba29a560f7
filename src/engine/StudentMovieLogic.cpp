#include "engine/StudentMovieLogic.h"

#include "engine/ILectureLogicHost.h"
#include "engine/StudentLectureLogic.h"

StudentMovieLogic::StudentMovieLogic(ILectureLogicHost* controller, QObject* parent)
    : LectureLogic(controller->lessonInfo(), controller->comuHelper(), controller->studentNameList(),
                   controller->studentOrderList(), parent)
    , m_controller(controller)
{
}

void StudentMovieLogic::completeLoadFiles()
{
    m_controller->completeLoadFiles();
}

void StudentMovieLogic::cbReadClass(const QString& text)
{
    LectureLogic::cbReadClass(text);
    followChain(text, m_controller);
}

void StudentMovieLogic::cbFileLoadError(int errorId)
{
    LectureLogic::cbFileLoadError(errorId);
    reportLoadError(errorId, m_controller);
}

void StudentMovieLogic::createDispatcher(const QString& userId)
{
    m_controller->setScHelper(StudentLectureLogic::makeDispatcher(m_controller, userId));
}
