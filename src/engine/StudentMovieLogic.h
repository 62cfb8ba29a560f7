#pragma once

#include "engine/LectureLogic.h"

class ILectureLogicHost;

// The movie screen's logic: behaves as the lesson screen's (appended files, command
// dispatcher, board library, load-error alert); the screen runs none of the channel's texts.
class StudentMovieLogic : public LectureLogic
{
    Q_OBJECT
public:
    explicit StudentMovieLogic(ILectureLogicHost* controller, QObject* parent = nullptr);

    ILectureLogicHost* controller() const { return m_controller; }
    void completeLoadFiles() override;

protected:
    void cbReadClass(const QString& text) override;
    void cbFileLoadError(int errorId) override;
    void createDispatcher(const QString& userId) override;

private:
    ILectureLogicHost* m_controller = nullptr;
};
