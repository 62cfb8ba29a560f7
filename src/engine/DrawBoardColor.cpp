/*
 * Maps a board key to its colours, with both colour methods branching on isBlack's exact,
 * case-sensitive comparison.
 */
#include "engine/DrawBoardColor.h"

#include "shell/core/Const.h"

bool DrawBoardColor::isBlack(const QString& boardKey)
{
    QStringView key(boardKey);
    // A lone quote would pass both end tests, so two characters are required.
    if (key.size() >= 2 && key.startsWith(u'"') && key.endsWith(u'"'))
        key = key.mid(1, key.size() - 2);
    return key == Const::WB_BACKCOLOR_BLACK_KEY;
}

QString DrawBoardColor::code(const QString& boardKey)
{
    return isBlack(boardKey) ? Const::WB_BACKCOLOR_BLACK : Const::WB_BACKCOLOR_WHITE;
}

quint32 DrawBoardColor::eraserColor(const QString& boardKey)
{
    return isBlack(boardKey) ? 0x003300u : 0xFFFFFFu;
}
