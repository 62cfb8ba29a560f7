#include "screens/tiles/StudentLiveCollection.h"

#include "screens/tiles/StudentLiveController.h"

StudentLiveCollection::StudentLiveCollection(int count, QList<StudentLiveController*> tiles)
{
    for (int i = 0; i < count; ++i)
        m_slots.append({std::nullopt, i < tiles.size() ? tiles.at(i) : nullptr});
}

int StudentLiveCollection::slotOf(const QString& studentId) const
{
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        if (m_slots.at(i).StudentId && *m_slots.at(i).StudentId == studentId)
            return int(i);
    }
    return -1;
}

int StudentLiveCollection::joinLive(const QString& studentId)
{
    if (const int held = slotOf(studentId); held >= 0)
        return held;
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        if (!m_slots.at(i).StudentId) {
            m_slots[i].StudentId = studentId;
            ++m_joined;
            return int(i);
        }
    }
    return -1;
}

int StudentLiveCollection::leaveLive(const QString& studentId)
{
    const int slot = slotOf(studentId);
    if (slot < 0)
        return -1;
    m_slots[slot].StudentId.reset();
    --m_joined;
    return slot;
}

StudentLiveController* StudentLiveCollection::getStudentLiveView(const QString& studentId) const
{
    const int slot = slotOf(studentId);
    return slot >= 0 ? m_slots.at(slot).View.data() : nullptr;
}

QList<StudentLiveController*> StudentLiveCollection::joinedViews() const
{
    QList<StudentLiveController*> out;
    for (const StudentLiveInfo& s : m_slots) {
        if (s.StudentId)
            out.append(s.View.data());
    }
    return out;
}

QList<StudentLiveController*> StudentLiveCollection::allViews() const
{
    QList<StudentLiveController*> out;
    for (const StudentLiveInfo& s : m_slots)
        out.append(s.View.data());
    return out;
}
