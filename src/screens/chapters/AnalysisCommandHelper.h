#pragma once

#include "engine/CommandControlHelper.h"

#include <QHash>
#include <QString>

#include <optional>

class DrawItem;
class IAnalysisLstViewController;

// The chapter list's command dispatcher: replays lecture-log and own-chat entries into
// capture tiles (tile `tarCapNo` of its controller) and draws strokes on the large capture.
// It never sends, and it holds no channel: the lesson screen's one command channel stays
// the only connection of the lesson.
class AnalysisCommandHelper : public CommandControlHelper
{
    Q_OBJECT
public:
    AnalysisCommandHelper(IAnalysisLstViewController* view, const QString& userId, const QString& slotPrefix,
                          const QString& url, const QString& id, ReceiveCallback revFunc = {},
                          QObject* parent = nullptr);
    ~AnalysisCommandHelper() override;

    // The entry that the next handler reads.
    void setCmdData(const QVariantMap& record) { m_entry = record; }

    bool do_sendsetspritemember();
    bool do_sendshowsprite();
    // On the large capture (the view's `activeDraw`) instead of the tile when large is set.
    bool do_canvas_displaystroke(bool large = false);
    bool do_canvas_erase(bool large = false);
    bool do_showstudentsrespons();
    bool do_showprivstudentsrespons();
    bool do_showselectionlist();

    void addChatMsg(const QString& sender, const QString& text, const std::optional<QString>& to = std::nullopt,
                    bool own = false);
    void addCountResponse(const QString& text, bool own = false);
    // key is "all", "yes", "no" or "other".
    void addCountResponseAtKey(const QString& key, bool own = false);

    // The renderer of key ("cap" + tile number, or "activeCapWb"); null when its layer is absent.
    DrawItem* drawCtrl(const QString& key);
    // Forgets the tiles' renderers, before the tiles are made again.
    void clearTileDrawCtrls();

private:
    bool doCommand() override;
    bool tileStroke() { return do_canvas_displaystroke(false); }
    bool tileErase() { return do_canvas_erase(false); }
    IAnalysisLstViewController* ctl() const;
    QVariantMap data() const;
    bool isOwn() const;

    QVariantMap m_entry;
    QHash<QString, DrawItem*> m_drawCtrls;
};
