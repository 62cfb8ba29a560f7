#pragma once

#include <QString>

#include <functional>

// The decision of the keyword pop-up: the typed text against the item's keyword, exactly
// (case and blanks count, nothing is trimmed). A match removes the pop-up and runs the
// close and then the success callback; a mismatch shows the mismatch alert, whose OK runs
// the fail callback while the pop-up stays; cancel removes it and runs close alone.
class KeyWordCheck
{
public:
    using Fn = std::function<void()>;
    // Shows the alert "キーワードが正しくありません" and runs the function on its OK.
    using ShowMismatch = std::function<void(Fn onOk)>;

    KeyWordCheck(Fn removePopup, ShowMismatch showMismatch);

    void setKeyword(const QString& keyword) { m_keyWord = keyword; }
    QString keyword() const { return m_keyWord; }
    void setSuccessFunc(Fn fn) { m_successFunc = std::move(fn); }
    void setFailFunc(Fn fn) { m_failFunc = std::move(fn); }
    void setCloseFunc(Fn fn) { m_closeFunc = std::move(fn); }

    // OK or Enter with the field's text.
    void check(const QString& typed);
    void cancel();

private:
    Fn m_removePopup;
    ShowMismatch m_showMismatch;
    QString m_keyWord;
    Fn m_successFunc;
    Fn m_failFunc;
    Fn m_closeFunc;
};
