#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Reader and writer of the property-list text that lesson commands travel in.
//
// Reading never throws and always reaches the end of the text: a text out of form gives an
// empty or partial record. Nested lists are read by a depth-capped descent (MaxDepth); every
// search below works on a window of the text that only shrinks, with cached positions, so a
// long or hostile text costs linear time per nesting level.
class CommandParser
{
public:
    CommandParser() = delete;

    // Lists nested deeper than this become empty records.
    static constexpr int MaxDepth = 64;

    // One keyed record per message of a command envelope; several for a "#msgstack" batch.
    // Always at least one record (an empty one for a text without "#content").
    static QVariantList createMsgList(const QString& text);

    // The keyed record of one property list: a message body, a nested list or a
    // lecture-log entry ("[#ticks:" n ",#datalist:" body "]").
    static QVariantMap analysisData(const QString& text);

    // Writers of the value forms the reader understands.
    // "rgb( r, g, b)" of a colour 0xRRGGBB.
    static QString writeColor(quint32 rgb);
    // "point(x, y), ..." newest first, from points ({x, y} records or QPoint) oldest first,
    // which is how the reader gives them back.
    static QString writeStrokelist(const QVariantList& pointsOldestFirst);
    // The text in double quotes, as it stands.
    static QString quoted(const QString& text);
    // A record's value without its surrounding double quotes, when it has both.
    static QString unquoted(const QString& text);
    // A record's value as a whole number; 0 when it is none.
    static int intValue(const QVariant& value);
    // A chat text made safe to stand between double quotes: every ASCII double quote becomes
    // the full-width U+FF02 and CR and LF are removed, so it cannot end its own field.
    static QString chatText(const QString& text);
};
