#include "menus/KeyWordViewController.h"

#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/text/MessageResource.h"
#include "shell/views/AlertHelper.h"
#include "shell/views/ViewHelper.h"
#include "shell/text/StringHelper.h"

#include <stdexcept>

namespace {

class KeywordPopupHandle : public IKeywordPopup
{
public:
    explicit KeywordPopupHandle(KeyWordViewController* popup)
        : m_popup(popup)
    {
    }
    void setKeyword(const QString& keyword) override
    {
        if (m_popup)
            m_popup->setKeyword(keyword);
    }
    void setMsg(const QString& message) override
    {
        if (m_popup)
            m_popup->setMsg(message);
    }
    void setSuccessFunc(std::function<void()> fn) override
    {
        if (m_popup)
            m_popup->setSuccessFunc(std::move(fn));
    }
    void setFailFunc(std::function<void()> fn) override
    {
        if (m_popup)
            m_popup->setFailFunc(std::move(fn));
    }
    void setCloseFunc(std::function<void()> fn) override
    {
        if (m_popup)
            m_popup->setCloseFunc(std::move(fn));
    }
    void centreAndRaise(int pixels) override
    {
        if (m_popup)
            m_popup->centreAndRaise(pixels);
    }
    void remove() override
    {
        if (m_popup)
            m_popup->remove();
    }

private:
    QPointer<KeyWordViewController> m_popup;
};

} // namespace

KeyWordViewController::KeyWordViewController(QObject* parent)
    : CommonSubViewController(parent)
    , m_check([this] { closePopUp(); },
              [this](KeyWordCheck::Fn onOk) {
                  auto* alert = new AlertHelper;
                  m_alert = alert;
                  alert->setOkCloseFunction(std::move(onOk));
                  alert->show(view(), MessageResource::ERROR_AUTH_KEYWORD(), MessageResource::ERROR(), false);
              })
{
}

KeyWordViewController::~KeyWordViewController()
{
    if (m_alert)
        m_alert->remove();
}

KeyWordViewController* KeyWordViewController::open()
{
    platform::AppWindow* window = ViewHelper::window();
    if (!window)
        throw std::logic_error("keyword pop-up opened before the window exists");
    auto* popup = new KeyWordViewController;
    window->openPopUp(QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Menus/KeyWordView.qml")), popup,
                      QSizeF(WIDTH, HEIGHT), ViewHelper::NowView(), {});
    return popup;
}

std::shared_ptr<IKeywordPopup> KeyWordViewController::handle(KeyWordViewController* popup)
{
    return std::make_shared<KeywordPopupHandle>(popup);
}

void KeyWordViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonSubViewController::initialized(view, id);
    onCreationComplete([this] { creationCompleteHandler(); });
    // A pop-up that goes takes its mismatch alert with it.
    onClose([this] {
        if (m_alert)
            m_alert->remove();
    });
}

void KeyWordViewController::creationCompleteHandler()
{
    // The frame (rectMain one pixel inside rectLine) is the layout's.
    if (auto* field = qobject_cast<QQuickItem*>(control(QStringLiteral("txtKeyword"))))
        field->forceActiveFocus();
}

void KeyWordViewController::setMsg(const QString& message)
{
    setControl(QStringLiteral("lblMsg"), "text", StringHelper::displayLines(message));
}

void KeyWordViewController::centreAndRaise(int pixels)
{
    // The pop-up opens centred over the screen.
    if (QQuickItem* popup = view())
        popup->setY(popup->y() - pixels);
}

void KeyWordViewController::remove()
{
    if (m_alert)
        m_alert->remove();
    closePopUp();
}

void KeyWordViewController::check()
{
    auto* field = qobject_cast<QQuickItem*>(control(QStringLiteral("txtKeyword")));
    // The field keeps the focus for another try, also after the mismatch alert has gone.
    if (field)
        field->forceActiveFocus();
    m_check.check(field ? platform::Controls::get(field, "text").toString() : QString());
}

void KeyWordViewController::btnOK_clickHandler()
{
    fromView([this] { check(); });
}

void KeyWordViewController::txtKeyword_enterHandler()
{
    fromView([this] { check(); });
}

void KeyWordViewController::btnCancel_clickHandler()
{
    fromView([this] { m_check.cancel(); });
}
