/*
 * Builds message bodies as plain text by joining fixed field names with the caller's values. The
 * functions keep no state and send nothing; a body still needs the envelope that
 * CommandControlHelper::createSendMessage() puts round it. Most values pass through q(), while a
 * few go in raw and must already be in the form the message needs.
 */
#include "engine/CommandBodies.h"

#include "engine/CommandControlHelper.h"
#include "engine/CommandParser.h"

const QString CommandBodies::SUBJECT_WHITEBOARD = QStringLiteral("Whiteboard data");
const QString CommandBodies::SUBJECT_RESPONSE = QStringLiteral("Response data");
const QString CommandBodies::SUBJECT_STREAMING = QStringLiteral("Streaming data");

namespace {

QString q(const QString& text)
{
    return CommandParser::quoted(text);
}

} // namespace

QString CommandBodies::statusRequest(const QString& name)
{
    return QStringLiteral("#command: #execcommand, #data: [#flg:#sendSprite, #msg: #getCurrentStatus, #Option: ")
           + q(name) + u']';
}

QString CommandBodies::startStudentDraw()
{
    return QStringLiteral("#command: #startstudentdraw, #data: \"\"");
}

QString CommandBodies::startStudentMovie(const QString& url, const QString& streamName,
                                         const QString& studentId, const QString& reverseStudentMovie,
                                         const QString& streamType)
{
    return QStringLiteral("#command: #startstudentmovie, #data: [#url: ") + q(url)
           + QStringLiteral(",#streamName: ") + q(streamName) + QStringLiteral(",#studentId: ")
           + q(studentId) + QStringLiteral(",#reverseStudentMovie: ") + q(reverseStudentMovie)
           + QStringLiteral(",#streamType:") + q(streamType) + u']';
}

QString CommandBodies::endStudentDraw(const QString& type)
{
    return QStringLiteral("#command: #endstudentdraw, #data: [#type: ") + q(type) + u']';
}

QString CommandBodies::endStudentMovie(const QString& type, const QString& studentId)
{
    // For type "a" and student "7" this gives #command: #endstudentmovie, #data: [#type: "a",
    // #studentId: "7"].
    return CommandControlHelper::createMessageBody(
        QStringLiteral("endstudentmovie"),
        {{QStringLiteral("type"), type}, {QStringLiteral("studentId"), studentId}});
}

QString CommandBodies::endStudentUpload(const QString& type, const QString& fileName)
{
    // The label carries a typed picture name: it must not end its own field.
    QString label = fileName;
    // A name such as a"b is written as ab.
    label.remove(u'\r').remove(u'\n').remove(u'"');
    return QStringLiteral("#command: #endstudentupload, #data: [#type: ") + q(type)
           + QStringLiteral(",#fileName: ") + q(label) + u']';
}

QString CommandBodies::stroke(const QString& member, const QString& from, const QString& ink,
                              const QVariant& color, const QString& strokelist)
{
    // Splitting and repacking brings a number and a text to the same value and drops bits above
    // the lowest 24: "0xFF8000" becomes 255, 128, 0 and then 0xFF8000 again.
    const auto rgb = CommandControlHelper::getColorRGB(color);
    // ink and strokelist are written without quotes, so the caller must pass them as finished
    // message text.
    return QStringLiteral("#command: #canvas_displayStroke_student, #data: [#member: ") + q(member)
           + QStringLiteral(", #from: ") + q(from) + QStringLiteral(", #options: [#ink: ") + ink
           + QStringLiteral(", #color: ")
           + CommandParser::writeColor(quint32(rgb[0] << 16 | rgb[1] << 8 | rgb[2]))
           + QStringLiteral("], #strokelist: [") + strokelist + QStringLiteral("]]");
}

QString CommandBodies::chat(const QString& command, const QString& name, const QString& msg,
                            const QString& loginId, const std::optional<QString>& to)
{
    // No "#" is added here, unlike in createMessageBody(), so command must bring its own. Only msg
    // goes through chatText().
    QString body = QStringLiteral("#command: ") + command.toLower() + QStringLiteral(", #data: [#name:")
                   + q(name) + QStringLiteral(", #msg: ") + q(CommandParser::chatText(msg));
    // Without a recipient the field is left out altogether; an empty recipient still writes #to
    // with empty quotes.
    if (to)
        body += QStringLiteral(", #to: ") + q(*to);
    // The login id stands after the closing bracket, beside #data and not inside it.
    return body + QStringLiteral("], #loginId: ") + q(loginId);
}
