#pragma once

#include <QString>
#include <QtGlobal>

// The board colour rule, shared by the stroke drawers and the lesson model so that the
// board and its eraser never disagree: a board is black exactly when its colour key, with
// one pair of surrounding double quotes removed, is "#black"; any other key is white.
class DrawBoardColor
{
public:
    DrawBoardColor() = delete;

    static bool isBlack(const QString& boardKey);
    // "#003300" for a black board, "#ffffff" otherwise.
    static QString code(const QString& boardKey);
    // The board's own colour as 0xRRGGBB: a stroke in it is an eraser.
    static quint32 eraserColor(const QString& boardKey);
};
