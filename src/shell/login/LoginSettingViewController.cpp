#include "shell/login/LoginSettingViewController.h"

#include "shell/login/LoginSettingHelper.h"
#include "shell/text/MessageResource.h"
#include "shell/text/StringHelper.h"

#include <QPointer>

LoginSettingViewController::LoginSettingViewController(QObject* parent)
    : CommonSubViewController(parent)
{
}

void LoginSettingViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonSubViewController::initialized(view, id);
    // init writes to controls by name, so it is handed to onCreationComplete and not run here.
    onCreationComplete([this] { creationCompleteHandler(); });
}

void LoginSettingViewController::creationCompleteHandler()
{
    init();
}

// then runs once the members and the message are set but before display, so it can replace the
// message that init chose.
void LoginSettingViewController::init(std::function<void()> then)
{
    // Cleared at once, so earlier text is not on show while the encrypted store is still
    // answering.
    setFieldText(QStringLiteral("loginID"), QString());
    setFieldText(QStringLiteral("password"), QString());
    m_loginId = QStringLiteral("");
    m_password = QStringLiteral("");
    m_autoLogin = LoginSettingHelper::DEFAULT_FLAG_SETTING_LIST().value(LoginSettingHelper::AUTO_LOGIN_LABEL)
                  == LoginSettingHelper::ON;
    m_message = QStringLiteral("");
    // getSetting would also call back with nothing saved; the case is split off here because it
    // needs a different message.
    if (!LoginSettingHelper::existSettings()) {
        m_message = MessageResource::THERE_ARE_NO_SETTING_FILES() + LoginSettingHelper::CR;
        if (then)
            then();
        display();
        return;
    }
    // The pop-up can be closed before the answer comes; the QPointer is null once the controller
    // is destroyed.
    QPointer<LoginSettingViewController> self(this);
    LoginSettingHelper::getSetting([self, then] {
        if (!self)
            return;
        self->m_loginId = LoginSettingHelper::getLoginID();
        self->m_password = LoginSettingHelper::getPassword();
        self->m_autoLogin = LoginSettingHelper::getAutoLoginFlag();
        self->m_message = MessageResource::A_SETTING_FILE_WAS_READ() + LoginSettingHelper::CR;
        if (then)
            then();
        self->display();
    });
}

void LoginSettingViewController::setup()
{
    fromView([this] {
        m_message = QStringLiteral("");
        m_error = false;
        const QString loginId = fieldText(QStringLiteral("loginID"));
        const QString password = fieldText(QStringLiteral("password"));
        // Collects one line for each problem. Two empty fields give three lines: id, password and
        // the hint about cancelling. The id "ab cd" with a password gives just the id line.
        QString lines;
        // The record separates its fields by blanks, so an id holding one could not be read back.
        if (loginId.isEmpty() || loginId.contains(LoginSettingHelper::ITEM_SEPARATOR))
            lines += MessageResource::LOGIN_ID_IS_BLANK() + LoginSettingHelper::CR;
        if (password.isEmpty())
            lines += MessageResource::PASSWORD_IS_BLANK() + LoginSettingHelper::CR;
        if (loginId.isEmpty() && password.isEmpty())
            lines += MessageResource::WHEN_CANCELING_ALL_SETTING_2() + LoginSettingHelper::CR;
        m_error = !lines.isEmpty();
        // Taken over before the error branch, so that display puts back what the user typed and
        // not the values loaded earlier.
        m_loginId = loginId;
        m_password = password;
        if (m_error) {
            m_message = MessageResource::IT_COULD_NOT_BE_ESTABLSHED() + LoginSettingHelper::CR + lines;
            display();
            return;
        }
        // The flag is not read from a control here: the value that init loaded is saved again.
        const QString flag = m_autoLogin ? LoginSettingHelper::ON : LoginSettingHelper::OFF;
        // setSetting saves the helper's in-memory copy, so this call must come first. All three
        // labels are given because changeSetting drops the ones left out.
        LoginSettingHelper::changeSetting({{LoginSettingHelper::LOGIN_ID_LABEL, m_loginId},
                                           {LoginSettingHelper::PASSWORD_LABEL, m_password},
                                           {LoginSettingHelper::AUTO_LOGIN_LABEL, flag}});
        QPointer<LoginSettingViewController> self(this);
        LoginSettingHelper::setSetting([self](bool ok) {
            if (!self)
                return;
            if (!ok) {
                // Nothing was written; the password must not be kept anywhere else.
                self->m_error = true;
                self->m_message = MessageResource::IT_COULD_NOT_BE_ESTABLSHED() + LoginSettingHelper::CR;
            } else {
                self->m_message = MessageResource::A_PASSWORD_WAS_SET_AS_THE_LOGIN_ID() + LoginSettingHelper::CR;
                if (LoginSettingHelper::getAutoLoginFlag())
                    self->m_message += MessageResource::AUTOMATIC_LOGIN_ESTABLISHED() + LoginSettingHelper::CR;
            }
            self->display();
        });
    });
}

void LoginSettingViewController::deleteSetting()
{
    fromView([this] {
        // With nothing saved only the message changes, and the typed text stays in the fields.
        if (!LoginSettingHelper::existSettings()) {
            m_message = MessageResource::IT_WAS_NOT_MADE() + LoginSettingHelper::CR;
            display();
            return;
        }
        QPointer<LoginSettingViewController> self(this);
        LoginSettingHelper::deleteSetting([self] {
            if (!self)
                return;
            // The record is blank by now, so init empties the form and takes its "no settings"
            // branch at once; the callback then replaces that message with the one about the
            // deletion.
            self->init([self] { self->m_message = MessageResource::SETTING_WAS_ELIMINATED() + LoginSettingHelper::CR; });
        });
    });
}

void LoginSettingViewController::loginID_handler()
{
    fromView([this] {
        // Keeps the member in step with the control; otherwise the next display would write an
        // older id over the typed one.
        m_loginId = fieldText(QStringLiteral("loginID"));
    });
}

void LoginSettingViewController::password_handler()
{
    fromView([this] {
        m_password = fieldText(QStringLiteral("password"));
    });
}

void LoginSettingViewController::btnClose_clickHandler()
{
    fromView([this] {
        closePopUp();
    });
}

void LoginSettingViewController::display()
{
    setFieldText(QStringLiteral("loginID"), m_loginId);
    setFieldText(QStringLiteral("password"), m_password);
    if (QObject* label = control(QStringLiteral("message"))) {
        // The message's lines end in CR, which the text layout does not break at.
        platform::Controls::set(label, "text", StringHelper::displayLines(m_message));
        platform::Controls::set(label, "color", m_error ? ERROR_COLOR : MESSAGE_COLOR);
    }
    m_error = false;
    emit displayed();
}

QString LoginSettingViewController::fieldText(const QString& name) const
{
    const QObject* field = control(name);
    return platform::Controls::get(field, "text").toString();
}

void LoginSettingViewController::setFieldText(const QString& name, const QString& text)
{
    if (QObject* field = control(name))
        platform::Controls::set(field, "text", text);
}
