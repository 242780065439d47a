/*
 * Provides the program's texts in Japanese and English. A table of pointers to members fills a
 * MessageTable for a language, and two row tables serve captions and help lines by index. FillIn
 * puts numbers into a message at %1, %2 and so on. Caption and help lookups return an empty string
 * for an out-of-range index. For those lookups, any nonzero language selects the English column,
 * whereas MessageTableFor uses English only for langEnglish.
 */
#include "model/texts.h"

#include <iterator>

namespace brisolan {
namespace {

struct MessageText {
    // A pointer to the MessageTable member this row fills, so one loop can fill every field listed
    // below.
    std::wstring MessageTable::*field;
    const wchar_t* japanese;
    const wchar_t* english;
};

// clang-format off
const MessageText kMessages[] = {
    {&MessageTable::msgFileNotFound, L"ファイルが見つかりません！", L"Can not find file!"},
    {&MessageTable::msgUnknownFormat, L"未知の形式です！", L"Unknown file format!"},
    {&MessageTable::msgWpbBrokenEventPart, L"イベントデータ部が壊れています。イベントデータ出力は無効です。", L"イベントデータ部が壊れています。イベントデータ出力は無効です。"},
    {&MessageTable::msgExportWillBeDisabled, L"以降、イベントデータがエクスポート出来なくなりますが、宜しいですか？", L"After this event, you can't export event data, OK?"},
    {&MessageTable::msgClipboardNotBitmap, L"クリップボードのデータはビットマップ形式ではありません。", L"Clip board's data is not BITAMP format"},
    {&MessageTable::labelYes, L"はい(&Y)", L"&Yes"},
    {&MessageTable::msgPlaybackFinished, L"インポートファイル再生終了", L"Imported"},
    {&MessageTable::msgPlaybackStopped, L"再生を停止しました", L"Stopped event playing"},
    {&MessageTable::msgPlaybackRunning, L"インポートファイル再生中", L"Playing imported file"},
    {&MessageTable::msgLayerMemory, L"レイヤ/ 使用メモリ ", L"Layer/ used memory "},
    {&MessageTable::msgCloseApplication, L"アプリケーションを終了しますか？", L"Are you ready to close application?"},
    {&MessageTable::msgExported, L"イベントファイルのエクスポートをしました。", L"Exported event file."},
    {&MessageTable::msgSaved, L"画像を保存しました", L"Saved image."},
    {&MessageTable::msgDangerousData, L"危険なデータなのでインポートを中止します！", L"Aborted, because of dangerous data!"},
    {&MessageTable::msgCaptured, L"アクティブな画面をキャプチャしました", L"Captured active window."},
    {&MessageTable::msgSaveLosesCutPixels, L"開いた画像は %1×%2 ピクセルでしたが、読み込んだのは %3×%4 ピクセルだけです。上書きすると、残りの部分はファイルから失われます。", L"The picture had %1 x %2 pixels, of which only %3 x %4 were opened: saving over it loses the rest from the file."},
    {&MessageTable::msgSaveFlattensLayers, L"%1 枚のレイヤーは 1 枚の画像にまとめて保存されます。", L"The %1 layers are saved flattened into one picture."},
    {&MessageTable::msgScaledHistoryNotExported, L"このキャンバスは、イベントファイルを記録に正確に残せない倍率で再生したため、イベントファイルのエクスポートはできません。", L"This canvas played an event file at a size its records cannot hold exactly, so its events cannot be exported."},
    {&MessageTable::msgSaveOverAnyway, L"このまま上書き保存しますか？（「いいえ」で名前を付けて保存）", L"Save over the file all the same? (No: Save As)"},
    {&MessageTable::msgWriteFailed, L"ファイルを保存できませんでした！", L"Could not write the file!"},
    {&MessageTable::msgClipboardFailed, L"クリップボードにコピーできませんでした！", L"Could not copy to the clipboard!"},
    {&MessageTable::titleResize, L"サイズ変更", L"Resize"},
    {&MessageTable::titleResolution, L"解像度変更", L"Change resolution"},
    {&MessageTable::msgCloseWindow, L"本当に閉じますか？", L"Are you sure to close?"},
    {&MessageTable::msgNoUndo, L"アンドゥ出来ませんが、宜しいですか？", L"After this event, you can't Undo, OK?"},
    {&MessageTable::msgPresetSaved, L"「設定を保存しました」", L"\"Saved Setting\""},
    {&MessageTable::labelSizeOn, L"筆圧サイズON", L"EnableSize"},
    {&MessageTable::labelSizeOff, L"筆圧サイズOFF", L"DisableSize"},
    {&MessageTable::labelTransparencyOn, L"筆圧透明度ON", L"EnableTransparency"},
    {&MessageTable::labelTransparencyOff, L"筆圧透明度OFF", L"DisableTransparency"},
    {&MessageTable::labelEdgeOn, L"縁を滑らかにする", L"EnableEdgeSmooth"},
    {&MessageTable::labelEdgeOff, L"縁を滑らかにしない", L"DisableEdgeSmooth"},
    {&MessageTable::labelMin, L"最小サイズ ", L"MinimumSize "},
    {&MessageTable::labelWidth, L"最大筆幅  ", L"BrushWidth "},
    {&MessageTable::labelEffect, L"効果 ", L"Effect "},
    {&MessageTable::labelEnv, L"環境影響 ", L"EnvEffect "},
    {&MessageTable::labelSpeed, L"浸透速度 ", L"Penetrate "},
    {&MessageTable::labelGamma, L"筆圧補正 ", L"PressCorrect "},
    {&MessageTable::namePen, L"『鉛筆/ペン』", L"\"Pencil/Pen\""},
    {&MessageTable::nameWatercolor, L"『水彩風』", L"\"Watercolor\""},
    {&MessageTable::nameBlurFormer, L"『旧ぼかし』", L"\"Blur (former)\""},
    {&MessageTable::nameEraser, L"『消しゴム』", L"\"Eraser\""},
    {&MessageTable::nameBlurNew, L"『新ぼかし』", L"\"Blur (new)\""},
};

// Rows are indexed by CaptionId, and each row holds column 0 for Japanese and 1 for English. Some
// words repeat because each use has its own id.
const wchar_t* const kCaptions[][2] = {
    {L"チャットウィンドウ", L"ChatWindow"},
    {L"メッセージ", L"Message"},
    {L"ネットワークウィンドウ", L"NetworkWindow"},
    {L"サーバ待機", L"Server"},
    {L"クライアント接続", L"Client"},
    {L"ネットワーク設定", L"Network Preference"},
    {L"幅", L"Width"},
    {L"高さ", L"Height"},
    {L"ポート番号", L"Port"},
    {L"待機", L"Stand by"},
    {L"接続先IP", L"Connect IP"},
    {L"最大人数", L"MaxMember"},
    {L"レイヤ数", L"LayerNum"},
    {L"ユーザ名", L"UserName"},
    {L"パスワード", L"Password"},
    {L"新規作成", L"New"},
    {L"幅", L"Width"},
    {L"高さ", L"Height"},
    {L"カラーパレット", L"Color Palette"},
    {L"良く使う色を保存出来ます。左クリックで取り出し、右クリックで現在の色をストック出来ます。",
     L"You can stock colors. Click to get, RightClick to stock brush color."},
    {L"レイヤー管理ウィンドウ", L"Layer Window"},
    {L"筆情報 : ", L"BrushInfo : "},
    {L"プレビュー表示", L"Preview Window"},
    {L"簡易ヘルプウィンドウ", L"Help Window"},
    {L"レイヤー", L"Layer"},
    {L"新規作成 (乗算レイヤ / 標準)", L"NewLayer (MultiplyMode/Default)"},
    {L"新規作成 (加算レイヤ)", L"NewLayer (AddMode)"},
    {L"新規作成 (減算レイヤ)", L"NewLayer (SubtractMode)"},
    {L"アクティブレイヤの削除", L"Delete (Active layer)"},
    {L"編集", L"Edit"},
    {L"表示部分の統合", L"Combine (Shown layer)"},
    {L"アクティブレイヤの複製", L"Copy (Active layer)"},
    {L"下のレイヤに統合", L"Combine to lower layer"},
    {L"フィルタ", L"Filter"},
    {L"アクティブレイヤの上下反転", L"Vertical turn over (Active layer)"},
    {L"アクティブレイヤの左右反転", L"Horizontal turn over (Active layer)"},
    {L"アクティブレイヤのネガポジ反転", L"Reversal (Active layer)"},
    {L"アクティブレイヤの180度回転", L"Rotate 180[deg] (Active layer)"},
    {L"環境設定", L"Preference"},
    {L"JPEG保存品質", L"JPEG Save Quality"},
    {L"新規幅", L"NewWidth"},
    {L"新規高さ", L"NewHeight"},
    {L"画像の縦横比の固定", L"Fix width and height rate"},
    {L"(注) 主に、画像の縮小に使ってください。", L"(*) Use mainly minimize."},
    {L"幅", L"Width"},
    {L"高さ", L"Height"},
    {L"左上寄せ", L"TopLeft"},
    {L"上寄せ", L"Top"},
    {L"右上寄せ", L"TopRight"},
    {L"左寄せ", L"Left"},
    {L"中央", L"Center"},
    {L"右寄せ", L"Right"},
    {L"左下寄せ", L"BottomLeft"},
    {L"下寄せ", L"Bottom"},
    {L"右下寄せ", L"BottomRight"},
    {L"ショートカット", L"Short cuts"},
};

// Help lines in order. Rows with empty text in both columns come out as empty lines.
const wchar_t* const kHelpLines[][2] = {
    {L"[Ctrl][+] / [F5] 『ズームイン』",
     L"[Ctrl][+] / [F5]  \"ZoomIn\""},
    {L"[Ctrl][-] / [F6] 『ズームアウト』",
     L"[Ctrl][-] / [F6]  \"ZoomOut\""},
    {L"[SPACE][Ctrl][クリック] 『ズームイン』",
     L"[SPACE][Ctrl][Click] \"ZoomIn\""},
    {L"[SPACE][Ctrl][Alt][クリック] 『ズームアウト』",
     L"[SPACE][Ctrl][Alt][Click] \"ZoomOut\""},
    {L"", L""},
    {L"[Ctrl][Alt][+] 『ズームイン（ウィンドウサイズ自動変更）』",
     L"[Ctrl][Alt][+] \"ZoomIn (Auto window resize)\""},
    {L"[Ctrl][Alt][-] 『ズームアウト（ウィンドウサイズ自動変更）』",
     L"[Ctrl][Alt][-] \"ZoomOut (Auto window resize)\""},
    {L"[Ctrl][Z] 『アンドゥ （各レイヤに対して最大８回）』",
     L"[Ctrl][Z] \"Undo (Max 8 times /layer)\""},
    {L"", L""},
    {L"[Delete] 『アクティブレイヤを無色化する』",
     L"[Delete] \"Clear layer\""},
    {L"[Insert] 『アクティブレイヤを描画色で塗りつぶす』",
     L"[Insert] \"Fill layer use brush color\""},
    {L"", L""},
    {L"[SPACE][ドラッグ] 『表示画面のスクロール』",
     L"[SPACE][Drag] \"Scroll view\""},
    {L"[Alt][ドラッグ] 『表示画面の一時的な回転 ([Alt]で戻る)』",
     L"[Alt][Drag] \"Rotate view ([Alt] to return)\""},
    {L"[Ctrl][Alt][ドラッグ] 『横移動で、ペンサイズを変更』",
     L"[Ctrl][Alt][Drag] \"Change pen width\""},
    {L"[右クリック] 又は [Shift]『スポイト：カーソル位置の色を、描画色に取り込む』",
     L"[Right click] or [Shift] \"Spoit: Pick up cursor position's color\""},
    {L"[Ctrl+スポイト] 『アクティブレイヤの色を取り込む』",
     L"[Ctrl+Spoit] \"Pick up ActiveLayer's color"},
    {L"", L""},
    {L"[Tab]  『ツールウィンドウの表示・非表示切り替え』",
     L"[Tab] \"Show/Hide, ToolWindow\""},
    {L"[A] 『描画ツール・ペンに切り替え』",
     L"[A] \"BrushTool/ Pen\""},
    {L"[S] 『描画ツール・水彩に切り替え』",
     L"[S] \"BrushTool/ Watercolor\""},
    {L"[D] 『描画ツール・水滴に切り替え』",
     L"[D] \"BrushTool/ Blur\""},
    {L"[F] 『描画ツール・消しゴムに切り替え』",
     L"[F] \"BrushTool/ Eraser\""},
    {L"[E] 『描画ツールの、ひとつ左の設定にする』",
     L"[E] \"BrushTool/ Change to left setting\""},
    {L"[R] 『描画ツールの、ひとつ右の設定にする』",
     L"[R] \"BrushTool/ Change to right setting\""},
    {L"[ぼかし筆にダブルクリックで切りかえ] 『旧ぼかし筆に』",
     L"[Change to Blur with double click] \"Former blur brush\""},
    {L"", L""},
    {L"[Ctrl+レイヤ可視/不可視ボタンのクリック] 可視/不可視状態の全体反転』",
     L"[Ctrl+ Layer visible button] \"Set the layer visible inverse\""},
};
// clang-format on
static_assert(std::size(kCaptions) == capCount);
// Both asserts stop the build if a row is added or removed without changing the matching count.
static_assert(std::size(kHelpLines) == kHelpLineCount);

}  // namespace

MessageTable MessageTableFor(Language language) {
    MessageTable table;
    for (const MessageText& m : kMessages)
        table.*m.field = language == langEnglish ? m.english : m.japanese;
    return table;
}

// Copies text, replacing "%" followed by a digit k with the k-th value. For example, "%1 x %2"
// with {640, 480} gives "640 x 480".
std::wstring FillIn(const std::wstring& text, std::initializer_list<int64_t> values) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // For "%0" or "%" followed by any character below '1', the unsigned subtraction wraps to a
        // huge number and the "%" is copied as is. A "%" that ends the text gets values.size() and
        // is copied too.
        const size_t n =
            i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - L'1') : values.size();
        // A digit beyond the values given, such as "%3" with two values, leaves the "%" and the
        // digit in the output.
        if (text[i] == L'%' && n < values.size()) {
            out += std::to_wstring(values.begin()[n]);
            // Skips the digit just used, so "%10" gives the first value followed by a literal 0.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

const wchar_t* CaptionText(CaptionId id, int language) {
    if (id < 0 || id >= capCount) return L"";
    // Any nonzero language reads the English column.
    return kCaptions[id][language ? 1 : 0];
}

const wchar_t* HelpLine(int index, int language) {
    // A negative or too-large index gives an empty string, the same as a blank help row.
    if (index < 0 || index >= kHelpLineCount) return L"";
    return kHelpLines[index][language ? 1 : 0];
}

}  // namespace brisolan
