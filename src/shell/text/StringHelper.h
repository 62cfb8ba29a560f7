#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Text functions that the readers of served texts and the builders of messages share.
// Lengths and positions are in UTF-16 units, as QString counts them.
class StringHelper
{
public:
    StringHelper() = delete;

    // Every occurrence of find replaced; a null text gives null, an empty find changes nothing.
    static QString replace(const QString& text, const QString& find, const QString& replacement);
    // Removes every leading and trailing occurrence of the first character of ch, and only
    // that character; a null text gives "".
    static QString trim(const QString& text, const QString& ch = QStringLiteral(" "));
    // Removes every CR LF, then every LF, then every CR.
    static QString removeNewLineStr(const QString& text);
    // Splits at CR LF, LF and CR; a final line end gives a last, empty element.
    static QStringList splitLines(const QString& text);
    // The text as a view shows it: CR LF and CR become LF, the one line end Qt's text
    // layout breaks at. Only for display; the text itself stays as it was.
    static QString displayLines(const QString& text);
    // Fills "{n}" with the text of values[n] wherever n < values.size(), in one pass: a
    // "{n}" that a value brings in stays as it is. Other placeholders stay.
    static QString replaceParamMsg(const QString& message, const QVariantList& values = {});
    // [hours ":"] two-digit minutes ":" two-digit seconds. The count is taken as a 32-bit
    // integer first (cut toward zero, wrapped as ECMAScript does), so any number type fits.
    static QString createTimeText(double seconds);
    // The decimal text behind 25 zeros, of which the last width characters are kept.
    static QString formatZero(qint64 number, uint width);
    static QString formatZeroStr(const QString& text, uint width);
    // True when the text holds a comma (a name that would break the chat's lists).
    static bool isIllegalChar(const QString& text);
    // The instant of an HTTP Date header value (IMF-fixdate; the obsolete RFC 850 and
    // asctime forms are read too), in UTC; an invalid QDateTime when it cannot be read.
    static QDateTime convertToDate2(const QString& text);
};
