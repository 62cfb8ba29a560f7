/*
 * Turns student stroke commands into lecturer ones in a copied text.
 */
#include "engine/LogChangeHelper.h"

QString LogChangeHelper::displayStroke(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("#canvas_displayStroke_student"), QStringLiteral("#canvas_displayStroke"));
    return out;
}
