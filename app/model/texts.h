// The painting program's texts in Japanese and English: the message table, the
// captions of the windows other than the main menu (whose captions are in the command
// table, commands.h) and their controls, and the lines of the short-cut help. The app model chooses
// the language (AppModel::SetLanguage) and tells the windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace brisolan {

enum Language : uint8_t { langJapanese = 0, langEnglish = 1 };

// Texts that message boxes, captions and labels read when they are shown. It holds
// the Japanese texts from the start, so a message shown before a language is chosen
// is not empty.
struct MessageTable {
    std::wstring msgFileNotFound;
    std::wstring msgUnknownFormat;
    // The layered image file reader's warning of a damaged event part, Japanese in
    // either language (it says an unknown file with msgUnknownFormat).
    std::wstring msgWpbBrokenEventPart;
    std::wstring msgExportWillBeDisabled;
    std::wstring msgClipboardNotBitmap;
    // The single button of a warning box that the program relabels (Yes).
    std::wstring labelYes;
    std::wstring msgPlaybackFinished;
    std::wstring msgPlaybackStopped;
    std::wstring msgPlaybackRunning;
    std::wstring msgLayerMemory;
    std::wstring msgCloseApplication;
    std::wstring msgExported;
    std::wstring msgSaved;
    std::wstring msgDangerousData;
    std::wstring msgCaptured;
    // Saving over a picture file when that loses something (%1... filled in by FillIn):
    // the pixels cut away on opening, the layers flattened, then the question.
    std::wstring msgSaveLosesCutPixels;
    std::wstring msgSaveFlattensLayers;
    std::wstring msgSaveOverAnyway;
    // An export refused: the canvas played an import at a size its records cannot hold.
    std::wstring msgScaledHistoryNotExported;
    // A file or the clipboard could not be written.
    std::wstring msgWriteFailed;
    std::wstring msgClipboardFailed;
    std::wstring titleResize;
    std::wstring titleResolution;
    std::wstring msgCloseWindow;
    std::wstring msgNoUndo;
    std::wstring msgPresetSaved;
    std::wstring labelSizeOn;
    std::wstring labelSizeOff;
    std::wstring labelTransparencyOn;
    std::wstring labelTransparencyOff;
    std::wstring labelEdgeOn;
    std::wstring labelEdgeOff;
    std::wstring labelMin;
    std::wstring labelWidth;
    std::wstring labelEffect;
    std::wstring labelEnv;
    std::wstring labelSpeed;
    std::wstring labelGamma;
    std::wstring namePen;
    std::wstring nameWatercolor;
    std::wstring nameBlurFormer;
    std::wstring nameEraser;
    std::wstring nameBlurNew;
};
// The message table's texts in a language (anything but English is Japanese).
MessageTable MessageTableFor(Language language);
// A text with %1, %2 ... replaced by the values in their order.
std::wstring FillIn(const std::wstring& text, std::initializer_list<int64_t> values);

// Captions of the other windows and their controls.
enum CaptionId : int {
    capChatWindow,
    capChatLabelMessage,
    capNetWindow,
    capNetServerPage,
    capNetClientPage,
    capNetSettingsPage,
    capNetLabelNetWidth,
    capNetLabelNetHeight,
    capNetLabelPort,
    capNetButtonStandby,
    capNetLabelIP,
    capNetLabelMan,
    capNetLabelLayer,
    capNetLabelUser,      // LabelClientUser and LabelServerUser
    capNetLabelPassword,  // LabelClientPassword and LabelServerPassword
    capNewWindow,
    capNewLabelWidth,
    capNewLabelHeight,
    capColorWindow,
    capColorStockHint,  // the hint of the stock colours
    capLayerWindow,
    capPenCaptionPrefix,  // the text that begins the brush window's caption
    capPreviewWindow,
    capEzHelpWindow,
    capLayerLayerItem,
    capLayerMultiItem,
    capLayerAddItem,
    capLayerSubItem,
    capLayerDeleteItem,
    capLayerEditItem,
    capLayerCombineItem,
    capLayerCopyItem,
    capLayerCombLowerItem,
    capLayerFilterItem,
    capLayerUpsideDownItem,
    capLayerMirrorItem,
    capLayerNegaposiItem,
    capLayerRot180Item,
    capEnvWindow,
    capEnvLabelJpeg,
    capResoLabelWidth,   // pixelXLabel and percentXLabel
    capResoLabelHeight,  // pixelYLabel and percentYLabel
    capResoCheckFixed,
    capResoLabelCaution,
    capSizeLabelWidth,
    capSizeLabelHeight,
    capSizeAnchorTopLeft,  // the nine anchors in reading order, to capSizeAnchorTopLeft + 8
    capSizeAnchorBottomRight = capSizeAnchorTopLeft + 8,
    capEzHelpShortcutPage,
    capCount,
};
const wchar_t* CaptionText(CaptionId id, int language);

// The short-cut help: its lines in a language (empty lines included).
constexpr int kHelpLineCount = 28;
const wchar_t* HelpLine(int index, int language);

}  // namespace brisolan
