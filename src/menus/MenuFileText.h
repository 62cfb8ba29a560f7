#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class MenuViewInfo;

// The line rules of menu files and of the identification reply: header lines, item blocks
// and their entry lines. Plain scanners, linear in the text.
class MenuFileText
{
public:
    MenuFileText() = delete;

    // One entry line "key [blanks] : [blanks] value" of an item block, its key and value
    // already lowered and unquoted as the stored record holds them; false for a line
    // without a key.
    static bool readEntry(const QString& line, QString* key, QString* value);
    // Every entry line of a block's text, a later key replacing an earlier one.
    static QVariantMap readEntries(const QString& blockText);
    // The items of every "<menuItem>" block (tag at a line start, any case) in file order.
    static QVariantList readItems(const QString& text);
    // The record of every "<success>" block of an identification reply, merged.
    static QVariantMap readSuccess(const QString& text);

    // A value beginning with "#" in lower case, a trailing "id" as "ID" and a trailing
    // "date" as "Date".
    static QString lowerKeyword(const QString& value);

    // The header of a whole menu file into the model: the last line of the right shape
    // for each key counts; missing keys give the defaults, except the stream types.
    static void readHeader(const QString& text, MenuViewInfo& model);
    // "#refreshSec": 300 without a leading integer, else the whole value as a number with
    // its fraction cut, 0 for a value that is not wholly a number.
    static int refreshSecOf(const QString& value);
};
