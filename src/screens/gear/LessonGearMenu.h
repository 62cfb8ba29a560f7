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
