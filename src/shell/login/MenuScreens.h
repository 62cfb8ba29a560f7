#pragma once

#include <QString>

// The screen kinds that the service menus register and the shell pushes by name, so the
// shell needs none of their classes.
//
// ClassListView, the menu screen: pushed by the login road after a successful sign-in or
// discernment-id check, with no navigation data (and a zero-duration transition while a
// start URL waits). Its controller derives from CommonMainViewController; on creation it
// makes itself the current screen, lists the services of SystemParams::loginInfo() in
// ServiceListOrder, selects the one whose id equals SystemParams::ServiceId() (else the
// first), carries out a waiting start URL and then clears its `enabled`. Before each
// menu load it re-validates the session: with a SessionId through
// LoginLogic::sessionIdLogin, else with the LoginId and a non-empty UserInfo password
// through LoginLogic::authLogin. Its errorFunc pops back to the login screen; its gear
// menu's "loginSetting" opens ViewHelper::showLoginSettingDialog().
//
// BuyLessonListView, the buy screen: pushed by the menu screen; its errorFunc pops back
// to the menu screen.
struct MenuScreens {
    static inline const QString ClassListView = QStringLiteral("ClassListView");
    static inline const QString BuyLessonListView = QStringLiteral("BuyLessonListView");
    // The first screen, which the login road owns.
    static inline const QString LoginView = QStringLiteral("LoginView");
};
