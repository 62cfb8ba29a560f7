#pragma once

#include "engine/StudentLectureLogic.h"

class ILectureLogicHost;

// The movie screen's logic: behaves as the lesson screen's (appended files, command
// dispatcher, board library, load-error alert); the screen runs none of the channel's texts.
class StudentMovieLogic : public StudentLectureLogic
{
    Q_OBJECT
public:
    explicit StudentMovieLogic(ILectureLogicHost* controller, QObject* parent = nullptr);
};
