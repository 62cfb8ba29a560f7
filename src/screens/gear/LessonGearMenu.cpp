#include "screens/gear/LessonGearMenu.h"

#include "engine/StudentCommandHelper.h"
#include "shell/text/MessageResource.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>

QVariantList LessonGearMenu::entries(const QString& playMode, bool videoPlays, bool chatHidden)
{
    QVariantList list = StudentCommandHelper::makeLessonConfigMenuList(playMode, videoPlays, chatHidden);
    list.append(QVariantMap{{QStringLiteral("data"), QStringLiteral("changeState")},
                            {QStringLiteral("label"), MessageResource::SCREEN_INDICATION_IS_CHANGED()}});
    list.append(QVariantMap{{QStringLiteral("data"), QStringLiteral("returnMenu")},
                            {QStringLiteral("label"), MessageResource::I_RETURN_TO_A_CLASS_CHOICE_SCREEN()}});
    return list;
}

int LessonGearMenu::height(const QString& playMode)
{
    return playMode == u"#od" ? HEIGHT_ONDEMAND : HEIGHT_LIVE;
}

int LessonGearMenu::fittingHeight(const QString& playMode, int count, double room)
{
    const int all = LIST_HEADER_HEIGHT + count * LIST_ENTRY_HEIGHT;
    return std::max(0, std::min(std::max(height(playMode), all), int(room)));
}

LessonGearMenu::Action LessonGearMenu::actionOf(const QString& data)
{
    static const QHash<QString, Action> table{
        {QStringLiteral("reload"), Action::Reload},
        {QStringLiteral("drawFaster"), Action::DrawFaster},
        {QStringLiteral("drawSlower"), Action::DrawSlower},
        {QStringLiteral("stop"), Action::Stop},
        {QStringLiteral("play"), Action::Play},
        {QStringLiteral("chatList"), Action::ChatList},
        {QStringLiteral("analysis"), Action::Analysis},
        {QStringLiteral("logout"), Action::Logout},
        {QStringLiteral("about"), Action::About},
        {QStringLiteral("changeState"), Action::ChangeState},
        {QStringLiteral("returnMenu"), Action::ReturnMenu},
    };
    return table.value(data, Action::None);
}
