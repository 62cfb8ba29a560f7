#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>

// Drops a student's text that arrives again unchanged in its slot (the slot is resent on
// every reconnection and a slot may be written twice). Chat messages are compared as the
// whole list of one sender's messages in a text, against the last such list of that
// sender name, so a batch that merely starts with the sender's previous line still passes.
class CommandDuplicationChecker
{
public:
    // True when the envelope text is to be dropped as a repeat. A text that passes
    // becomes its senders' last list.
    bool isDuplicatedCommand(const QString& text);

    // While a four-choice question shows, the answers "1." to "4." are never repeats and
    // are not remembered.
    void setIsShowSelection(bool showing) { m_isShowSelection = showing; }
    bool isShowSelection() const { return m_isShowSelection; }

private:
    bool m_isShowSelection = false;
    // Sender name -> the chat messages (whole records) of the last text that passed.
    QHash<QString, QVariantList> m_lastBySender;
};
