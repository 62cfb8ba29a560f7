#include "menus/KeyWordCheck.h"

KeyWordCheck::KeyWordCheck(Fn removePopup, ShowMismatch showMismatch)
    : m_removePopup(std::move(removePopup))
    , m_showMismatch(std::move(showMismatch))
{
}

void KeyWordCheck::check(const QString& typed)
{
    if (typed != m_keyWord) {
        // Each dismissal of the alert reports one failed attempt.
        const Fn fail = m_failFunc;
        if (m_showMismatch)
            m_showMismatch([fail] {
                if (fail)
                    fail();
            });
        return;
    }
    // The callbacks may outlive this object: the pop-up goes first.
    const Fn close = m_closeFunc;
    const Fn success = m_successFunc;
    if (m_removePopup)
        m_removePopup();
    if (close)
        close();
    if (success)
        success();
}

void KeyWordCheck::cancel()
{
    const Fn close = m_closeFunc;
    if (m_removePopup)
        m_removePopup();
    if (close)
        close();
}
