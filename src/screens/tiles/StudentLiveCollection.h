#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class StudentLiveController;

// The student video tiles' slots: each slot is bound to one tile for the life of the screen
// and is free or held by one participant.
class StudentLiveCollection
{
public:
    static constexpr int DEFAULT_MAX_STUDENTS = 2;

    struct StudentLiveInfo
    {
        std::optional<QString> StudentId;
        QPointer<StudentLiveController> View;
    };

    explicit StudentLiveCollection(int count = DEFAULT_MAX_STUDENTS, QList<StudentLiveController*> tiles = {});

    // The slot that studentId now holds: the one it held already, else the first free one;
    // -1 when none is free.
    int joinLive(const QString& studentId);
    // Frees the slot of studentId; its index, or -1 when it holds none.
    int leaveLive(const QString& studentId);
    int getJoinedStudentNum() const { return m_joined; }
    bool isJoined(const QString& studentId) const { return slotOf(studentId) >= 0; }
    StudentLiveController* getStudentLiveView(const QString& studentId) const;
    // The held slots' tiles, in slot order.
    QList<StudentLiveController*> joinedViews() const;
    QList<StudentLiveController*> allViews() const;
    int count() const { return int(m_slots.size()); }

private:
    int slotOf(const QString& studentId) const;

    QList<StudentLiveInfo> m_slots;
    int m_joined = 0;
};
