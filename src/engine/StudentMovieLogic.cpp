/*
 * Reuses the lesson logic unchanged, passing controller and parent straight through.
 */
#include "engine/StudentMovieLogic.h"

StudentMovieLogic::StudentMovieLogic(ILectureLogicHost* controller, QObject* parent)
    : StudentLectureLogic(controller, parent)
{
}
