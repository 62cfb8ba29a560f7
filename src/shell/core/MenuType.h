#pragma once

#include <QString>

// Words shared by the type of a menu item (`#type` of a menu file) and the play mode of a
// lesson (`playMode` of the lesson start data).
class MenuType
{
public:
    MenuType() = delete;

    static const QString MENU_KIND_LIVE;   // live-lesson item; play mode of a live lesson
    static const QString MENU_KIND_OD;     // on-demand item; play mode of an on-demand lesson
    static const QString MENU_KIND_MOVIE;  // start URL "od" shown in the movie view; opened as "#od"
    static const QString MENU_KIND_MENU;   // sub-menu item
    static const QString MENU_KIND_MSG;    // message row without action
    static const QString MENU_KIND_HP;     // link opened in the system browser
    static const QString MENU_KIND_MARKER; // the way back to the top menu
    static const QString MENU_KIND_KOUSHI; // lecturer-side live item; skipped by this app
    static const QString MENU_KIND_DL;     // play mode of a downloaded lesson
    static const QString MENU_KIND_BUY;    // lesson that can be bought
    static const QString MENU_KIND_BOUGHT; // lesson already bought
};
