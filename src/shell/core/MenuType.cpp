/*
 * Defines the menu and play-mode words as shared string constants. QString's == is case-sensitive,
 * so "#DL" with its capitals does not match "#dl". They are set up during static initialisation,
 * so static initialisers in other files must not read them.
 */
#include "shell/core/MenuType.h"

const QString MenuType::MENU_KIND_LIVE = QStringLiteral("#live");
const QString MenuType::MENU_KIND_OD = QStringLiteral("#od");
const QString MenuType::MENU_KIND_MOVIE = QStringLiteral("#movie");
const QString MenuType::MENU_KIND_MENU = QStringLiteral("#menu");
const QString MenuType::MENU_KIND_MSG = QStringLiteral("#msg");
const QString MenuType::MENU_KIND_HP = QStringLiteral("#hp");
const QString MenuType::MENU_KIND_MARKER = QStringLiteral("#marker");
const QString MenuType::MENU_KIND_KOUSHI = QStringLiteral("#koushi");
const QString MenuType::MENU_KIND_DL = QStringLiteral("#DL");
const QString MenuType::MENU_KIND_BUY = QStringLiteral("#buy");
const QString MenuType::MENU_KIND_BOUGHT = QStringLiteral("#bought");
