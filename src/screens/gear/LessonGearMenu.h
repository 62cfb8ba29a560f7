#pragma once

#include <QString>
#include <QVariantList>

// The lesson screen's gear menu: its entries for a play mode and the state at the moment it
// opens, the size of its callout, and what each chosen entry does.
namespace LessonGearMenu {

inline constexpr int WIDTH = 320;
inline constexpr int HEIGHT_ONDEMAND = 400;
inline constexpr int HEIGHT_LIVE = 310;

// The command helper's entries ("reload" to "about") followed by "changeState" and
// "returnMenu"; videoPlays picks "stop" or "play" outside live lessons, chatHidden the chat
// entry's label.
QVariantList entries(const QString& playMode, bool videoPlays, bool chatHidden);
// The callout's height: taller in on-demand lessons, which have two entries more.
int height(const QString& playMode);
// The gear menu list's header and entry heights (MenuCalloutView.qml).
inline constexpr int LIST_HEADER_HEIGHT = 42;
inline constexpr int LIST_ENTRY_HEIGHT = 60;
// A height that shows every one of count entries without scrolling, at least the play
// mode's height, at most room (what the screen has below the gear image).
int fittingHeight(const QString& playMode, int count, double room);

enum class Action {
    None,
    Reload,
    DrawFaster,
    DrawSlower,
    Stop,
    Play,
    ChatList,
    Analysis,
    Logout,
    About,
    ChangeState,
    ReturnMenu,
};
// The action of a committed entry's data; an unknown or empty one does nothing.
Action actionOf(const QString& data);

} // namespace LessonGearMenu
