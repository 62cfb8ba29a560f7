#pragma once

#include "engine/LectureLogic.h"

class CommandControlHelper;
class ILectureLogicHost;

// The lesson screen's logic: the base reading plus the chain of appended files, the
// command dispatcher, the board library and the load-error alert.
class StudentLectureLogic : public LectureLogic
{
    Q_OBJECT
public:
    // Keeps the controller and shares its model, helper and student lists.
    explicit StudentLectureLogic(ILectureLogicHost* controller, QObject* parent = nullptr);

    ILectureLogicHost* controller() const { return m_controller; }
    void completeLoadFiles() override;

    // The screens' command dispatcher: a StudentCommandHelper on the controller's view with
    // the slot prefix "@Canvas", the lesson's media server and channel id, and the
    // controller's receive, board and after-first-synchronisation callbacks; handed to the
    // controller.
    static CommandControlHelper* makeDispatcher(ILectureLogicHost* controller, const QString& userId);

protected:
    void cbReadClass(const QString& text) override;
    void cbFileLoadError(int errorId) override;
    void createDispatcher(const QString& userId) override;

private:
    ILectureLogicHost* m_controller = nullptr;
};
