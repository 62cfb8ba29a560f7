#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The bodies (the `#content` of the envelope) of the messages the student side writes.
// Values stand between double quotes as given, except chat texts, which are made safe first
// (CommandParser::chatText) so that a typed text cannot end its own field.
class CommandBodies
{
public:
    CommandBodies() = delete;

    // Subject words of the envelope.
    static const QString SUBJECT_WHITEBOARD; // "Whiteboard data"
    static const QString SUBJECT_RESPONSE;   // "Response data"
    static const QString SUBJECT_STREAMING;  // "Streaming data"

    // The status request "#getCurrentStatus" of the student with the given id.
    static QString statusRequest(const QString& name);
    static QString startStudentDraw();
    static QString startStudentMovie(const QString& url, const QString& streamName,
                                     const QString& studentId, const QString& reverseStudentMovie,
                                     const QString& streamType);
    static QString endStudentDraw(const QString& type);
    static QString endStudentMovie(const QString& type, const QString& studentId);
    // The file name loses CR, LF and double quotes.
    static QString endStudentUpload(const QString& type, const QString& fileName);
    // A pen stroke; color is 0xRRGGBB as a number or a "0x..." text; strokelist is the
    // "point(x, y), ..." text, newest first (CommandParser::writeStrokelist).
    static QString stroke(const QString& member, const QString& from, const QString& ink,
                          const QVariant& color, const QString& strokelist);
    // A chat line; with a recipient it is the private command. The command is written in
    // lower case whatever the caller's spelling.
    static QString chat(const QString& command, const QString& name, const QString& msg,
                        const QString& loginId, const std::optional<QString>& to = std::nullopt);
};
