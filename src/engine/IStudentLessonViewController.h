#pragma once

#include <QString>

#include <optional>

// The participation endings and video zoom of the live lesson screen. The lesson screen's
// controller implements it and the movie screen's does not; the dispatcher calls these only
// on a controller that is one.
class IStudentLessonViewController
{
public:
    virtual ~IStudentLessonViewController() = default;

    // Mode 1 pen (flattens the participants' strokes into board, the active board when none
    // is given), 2 camera or voice (frees the student's tile), 3 image.
    virtual void endJoinLectureView(const std::optional<QString>& studentId, int mode,
                                    std::optional<int> board = std::nullopt)
    {
        Q_UNUSED(studentId);
        Q_UNUSED(mode);
        Q_UNUSED(board);
    }
    virtual void zoomStudentMovie(const std::optional<QString>& studentId) { Q_UNUSED(studentId); }
    virtual void zoomOutStudentMovie(const std::optional<QString>& studentId) { Q_UNUSED(studentId); }
};
