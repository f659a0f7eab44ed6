// The layer's message table: one English and one Japanese text per code it produces. Like the
// system's texts, each ends with its full stop and a line break.
#include "platform/winapi/UserLanguage.h"
#include "platform/winapi/winbase.h"
#include "platform/winapi/winerror.h"

#include <cstdlib>
#include <string_view>

namespace {

// The views point at string literals, which last as long as the program.
struct Message {
  DWORD code;
  std::u16string_view english;
  std::u16string_view japanese;
};

// Searched from the top by code, so the order is free, but a second entry for the same code would
// never be reached.
constexpr Message kMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.\r\n",
     u"この操作を正しく終了しました。\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The file could not be found.\r\n", u"ファイルが見つかりません。\r\n"},
    {ERROR_ACCESS_DENIED, u"Access is denied.\r\n", u"アクセスが拒否されました。\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is not valid.\r\n", u"ハンドルが無効です。\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"There is not enough memory to complete the operation.\r\n",
     u"この操作を完了するのに十分なメモリがありません。\r\n"},
    {ERROR_INVALID_DATA, u"The data is not valid.\r\n", u"データが無効です。\r\n"},
    {ERROR_GEN_FAILURE, u"The print spooler reported a failure.\r\n",
     u"印刷スプーラがエラーを報告しました。\r\n"},
    {ERROR_NOT_SUPPORTED, u"The request is not supported.\r\n",
     u"この要求はサポートされていません。\r\n"},
    {ERROR_INVALID_PARAMETER, u"A parameter is not valid.\r\n", u"パラメータが無効です。\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to the call is too small.\r\n",
     u"呼び出しに渡されたデータ領域が小さすぎます。\r\n"},
    {ERROR_INVALID_NAME, u"The name is not valid.\r\n", u"名前が無効です。\r\n"},
    {ERROR_INVALID_LEVEL, u"The information level is not valid.\r\n",
     u"情報レベルが無効です。\r\n"},
    {ERROR_MOD_NOT_FOUND, u"The print spooler's client library could not be loaded.\r\n",
     u"印刷スプーラのクライアント ライブラリを読み込めませんでした。\r\n"},
    {ERROR_TIMEOUT, u"The print spooler did not answer in time.\r\n",
     u"印刷スプーラが時間内に応答しませんでした。\r\n"},
    {RPC_S_SERVER_UNAVAILABLE, u"The print spooler is not available.\r\n",
     u"印刷スプーラを利用できません。\r\n"},
    {ERROR_INVALID_PRINTER_NAME, u"The printer name is not valid.\r\n",
     u"プリンタ名が無効です。\r\n"},
    {ERROR_INVALID_PRINTER_COMMAND, u"The printer command is not valid.\r\n",
     u"プリンタ コマンドが無効です。\r\n"},
    {ERROR_MESSAGE_EXCEEDS_MAX_SIZE,
     u"The print spooler's answer is larger than this tool accepts.\r\n",
     u"印刷スプーラの応答が、このツールで受け付けられる大きさを超えています。\r\n"},
};

}  // namespace

namespace winapi {

// The first variable that is set and not empty decides alone: LC_ALL=en_US.UTF-8 with
// LANG=ja_JP.UTF-8 gives false. An empty one is passed over. The environment is read on each call,
// so nothing is remembered between calls.
bool userPrefersJapanese() {
  // The user's message locale, in the order every C library reads it.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // Compares the first two characters, so "ja_JP.UTF-8" matches; a shorter value such as "C" is
    // compared whole and does not.
    if (value != nullptr && *value != '\0') return std::string_view(value).substr(0, 2) == "ja";
  }
  return false;
}

}  // namespace winapi

// Copies the table's text for a code into the caller's buffer and returns its length without the
// terminating null. Each failure returns 0, sets the last error and leaves the buffer untouched.
// The source and the arguments are ignored.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID /*lpSource*/, DWORD dwMessageId, DWORD dwLanguageId,
                     LPWSTR lpBuffer, DWORD nSize, void* /*Arguments*/) {
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || lpBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The low ten bits are the primary language, the bits above them the sublanguage: 0x0411 gives
  // 0x11, Japanese. Neutral follows the user's locale, and any other language gets the English
  // text.
  const DWORD language = dwLanguageId & 0x3FF;
  const bool japanese =
      language == LANG_JAPANESE || (language == LANG_NEUTRAL && winapi::userPrefersJapanese());
  for (const Message& message : kMessages) {
    if (message.code != dwMessageId) continue;
    const std::u16string_view text = japanese ? message.japanese : message.english;
    // The null needs a unit of its own: the English "Access is denied." with its line break is 19
    // units long, so nSize must be at least 20.
    if (text.size() + 1 > nSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    text.copy(lpBuffer, text.size());
    // copy() writes no null. The size check above keeps this index inside the buffer.
    lpBuffer[text.size()] = u'\0';
    return static_cast<DWORD>(text.size());
  }
  // Reached when the table has no entry for the code.
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
