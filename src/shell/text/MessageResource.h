#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Every text the app shows, and the chat texts it sends for the student. The Japanese text
// is both the default and the key in the bundle "resource"; each member is worked out
// through LocalizeHelper::localString once, at the first read of any member, and kept.
// "{0}", "{1}" are filled by StringHelper::replaceParamMsg.
#define SORVANTI_MESSAGES(X) \
    /* shell, login road and lesson engine */ \
    X(ERROR, "エラー") \
    X(ERROR_OTHER_MESSAGE, "システムエラーが発生しました\nエラーID：{0}") \
    X(ERROR_NETWORK_CONNECT, "ネットワークの接続に失敗しました。\nエラーID:{0}") \
    X(ERROR_NETWORK_STATUS, "ネットワークの接続に失敗しました。\nステータス:{0}") \
    X(ERROR_NETWORK_OTHER, "ネットワークの接続に失敗しました。") \
    X(MSG_ERROR_REQUIRED, "{0}は必ず入力してください") \
    X(LOGIN_ID, "ログインID") \
    X(PASSWORD, "パスワード") \
    X(MSG_ERROR_LOGIN, "ログインID、またはパスワードが正しくありません。") \
    X(MSG_ERROR_INVOKE, "対象の情報が存在しないため、ログインすることができませんでした") \
    X(ERROR_ANALYSIS_JSONDATA, "アプリ起動に失敗しました。\n webサイトから再度アプリ起動をして下さい。") \
    X(SHOW_DETAILS, "詳細表示") \
    X(CLOSE, "閉じる") \
    X(MSG_BOUGHT_LESSON, "この授業は購入済みです。") \
    X(MSG_LESSON_BUY_SCREEN, "授業購入画面") \
    X(ERROR_READ_CONTENT_FILE, "コンテンツ読み込み時にエラーが発生しました。\nエラーID:{0}") \
    X(ERROR_USER_NAME, "ニックネームに不正な文字が使用されています。") \
    X(ERROR_USER_MSG, "メッセージに不正な文字が使用されています。") \
    X(ERROR_USER_TO, "宛先に不正な文字が使用されています。") \
    X(MSG_OTHER_LOGIN, "{0}さんが入場しました。") \
    /* gear menus */ \
    X(RELOAD_THE_PAGE, "ページを更新する") \
    X(WRITE_FIRTSER, "板書のタイミングを速める") \
    X(WRITE_SLOWER, "板書のタイミングを遅らせる") \
    X(STOP_THE_VIDEO, "動画を停止する") \
    X(PLAY_THE_VIDEO, "動画を再生する") \
    X(HIDE_CHAT, "チャットを非表示にする") \
    X(SHOW_CHAT, "チャットを表示する") \
    X(SHOW_CHAPTER_LIST, "チャプターリストを表示する") \
    X(LOGOUT, "ログアウト") \
    X(ABOUT_THIS_APPLICATION, "このアプリについて") \
    X(SCREEN_INDICATION_IS_CHANGED, "画面表示を切り替える") \
    X(I_RETURN_TO_A_CLASS_CHOICE_SCREEN, "授業選択画面に戻る") \
    X(LOGIN_SETTING, "ログイン設定") \
    /* login-settings pop-up */ \
    X(THERE_ARE_NO_SETTING_FILES, "設定ファイルが、ありません。") \
    X(A_SETTING_FILE_WAS_READ, "設定ファイルを読み込みました。") \
    X(LOGIN_ID_IS_BLANK, "ログインIDが、空白です。") \
    X(PASSWORD_IS_BLANK, "パスワードが、空白です。") \
    X(WHEN_CANCELING_ALL_SETTING_2, "すべての設定を取消す場合は、［削除］を使ってください。") \
    X(IT_COULD_NOT_BE_ESTABLSHED, "設定できませんでした。") \
    X(A_PASSWORD_WAS_SET_AS_THE_LOGIN_ID, "ログインIDとパスワードを設定しました。") \
    X(AUTOMATIC_LOGIN_ESTABLISHED, "自動ログインを設定しました。") \
    X(IT_WAS_NOT_MADE, "設定がありません。作成を行いませんでした。") \
    X(SETTING_WAS_ELIMINATED, "設定を削除しました。") \
    /* lesson screens */ \
    X(ERROR_NO_STUDENT, "この授業に対する受講情報が存在しません") \
    X(ERROR_ILLEGAL_CHAR, "ユーザー名に利用できない文字が使用されています。\nチャット機能が意図した動作となりませんがご了承ください。") \
    X(MSG_FREESPACE_CAPACITY_CRACKING, "定員数を超えているため参加出来ません。\n定員：{0}") \
    X(MSG_SAVE_FAILD, "保存に失敗しました。") \
    X(MSG_JOIN_PEN, "講師から板書参加の要請がありました\n板書で授業に参加しますか？") \
    X(MSG_JOIN_MOVIE, "講師から映像音声参加の要請がありました\n映像または音声で授業に参加しますか？") \
    X(MSG_JOIN_IMAGE, "講師から画像アップロードの要請がありました\n画像アップロードを行いますか？") \
    X(PATICIPATION_CONFIRMATION, "参加確認") \
    X(I_PARTICIPATE, "参加する") \
    X(I_DONT_PARTICIPATE, "参加しない") \
    X(UPLOAD, "アップロード") \
    X(CANCEL, "キャンセル") \
    X(MSG_JOIN_END_STUDENT, "参加を終了しますか？") \
    X(AUDIO_PARTICIPATING, "音声参加中") \
    X(MSG_CHAT_JOIN_PEN_START, "板書参加開始") \
    X(MSG_CHAT_JOIN_PEN_END, "板書参加終了") \
    X(MSG_CHAT_JOIN_IMAGE_SELECT, "ファイル選択中") \
    X(MSG_CHAT_JOIN_IMAGE_UPLOAD, "アップロード中") \
    X(MSG_CHAT_JOIN_IMAGE_COMPLETE, "アップロード完了") \
    X(NAME, "名前") \
    X(MSG_ERROR_DUPLICATION, "既に登録されている{0}です") \
    X(MSG_NO_UP_IMAGE, "画像を選択・撮影するか、PDFを選択してください") \
    X(ERROR_UPLOAD_IMAGE, "画像ファイルのアップロードに失敗しました。") \
    X(ERROR_READ_IMAGE, "画像を読み込めませんでした。") \
    X(PICTURE_RELATED_FILE, "画像関連ファイル") \
    X(WHOLE, "全体") \
    X(INDIVIDUAL, "個人") \
    /* service menus */ \
    X(ERROR_AUTH_MENU, "現在、このメニューは使用することができません") \
    X(ERROR_AUTH_KEYWORD, "キーワードが正しくありません") \
    X(MSG_LESSON_CANT_LOGIN_BY_SESSID, "識別用IDでログイン出来ませんでした。") \
    X(MSG_LESSON_BUY_ID_NOTFOUND, "ユーザーの認証に失敗しました。\n再度ログインを行ってください。") \
    X(MSG_LESSON_BUY_NOTFOUND, "購入可能な授業がありません。") \
    /* download chain (switched off in this build) */ \
    X(DOWNLOAD_CONFIRMATION, "ダウンロード確認") \
    X(MSG_START_DOWNLOAD_CONF, "{0}をダウンロードします。\nよろしいですか？") \
    X(MSG_PROG_DOWNLOAD, "{0}をダウンロード中です・・・") \
    X(CLASS_INFORMATION, "授業情報") \
    X(CLASS_ADDITIONAL_INFORMATION, "授業追加情報") \
    X(CLASS_LOG, "授業ログ") \
    X(CLASS_STARTING_INFORMATION, "授業開始情報") \
    X(CLASS_MOVIE_INFORMATION, "授業動画情報") \
    X(FILE_INFORMATION, "ファイル情報") \
    X(MSG_PROG_DOWNLOAD_MOV, "動画をダウンロード中です({0}/{1})") \
    X(MSG_PROG_DOWNLOAD_IMG, "画像をダウンロード中です({0}/{1})") \
    X(MSG_COMP_DOWNLOAD, "ダウンロードが完了しました") \
    X(MSG_CANCEL_DOWNLOAD, "ダウンロードをキャンセルしました") \
    X(MSG_ERROR_DOWNLOAD, "エラーが発生しました。\nダウンロードを中止します。") \
    X(MSG_BREAK_DOWNLOAD, "ダウロードに必要な情報が不足しているため、ダウンロードを中断しました")

class MessageResource
{
public:
    MessageResource() = delete;

#define SORVANTI_MESSAGE_DECL(name, text) static const QString& name();
    SORVANTI_MESSAGES(SORVANTI_MESSAGE_DECL)
#undef SORVANTI_MESSAGE_DECL

    // Member name and worked-out text of every member, in catalogue order.
    static QList<QPair<QString, QString>> all();
};
