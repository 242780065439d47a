// The File menu's commands in-process: opening pictures, saving by extension, the
// export and import of the history, capture names, the drop onto the frame, the menu's
// enabling and the frame's double click. The file dialogs and message boxes are
// answered by the fixture.
#include <algorithm>
#include <cstring>

#include "command_test_support.h"
// After windows.h (from the fixture).
#include <shlobj.h>

#include "canvas_access.h"
#include "files/image_files.h"
#include "filing/document_files.h"
#include "filing/event_import.h"
#include "filing/file_kinds.h"
#include "layers/layer_stack.h"
#include "model/texts.h"
#include "ui/controls.h"
#include "ui/text.h"

namespace brisolan::test {
namespace {

// Run copies a menu pick. The opening handler sets which items are enabled, then the command runs,
// then Pump handles posted messages before the checks.
class DocumentCommandTest : public CommandTest {
protected:
    void Run(UINT id) {
        TheMainWindow()->menuBar.RunOpeningHandler(id);
        TheMainWindow()->menuBar.HandleCommand(id);
        Pump();
    }
    // A w x h bitmap of a diagonal pattern.
    static void WriteBitmap(const std::filesystem::path& path, int32_t w, int32_t h) {
        Surface s;
        ASSERT_TRUE(s.SetSize(w, h));
        // The pixel at (x, y) is opaque with colour (x*7 + y*13) & 0xFFFFFF. For example, (2, 1)
        // gives 27.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                s.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13) & 0xFFFFFF));
        ASSERT_EQ(SaveToBMP(s, path), ImageResult::Ok);
    }
    std::wstring SavedFolder() {
        std::wstring folder;
        // folder starts empty, so a missing "Path" value leaves the result empty.
        TheMainWindow()->settingsKey.ReadString(L"Path", folder);
        return folder;
    }
};

TEST_F(DocumentCommandTest, OpeningPicturesByNameAndByDialog) {
    // 6000 columns, while the opened window is 5000 wide, so opening cuts the width.
    WriteBitmap(Scratch(L"wide.bmp"), 6000, 10);
    WriteBitmap(Scratch(L"picture.JPEG"), 1, 1);  // replaced by a JPEG below
    {
        Surface s;
        ASSERT_TRUE(s.SetSize(20, 12));
        s.Fill(0xFF336699u);
        // This overwrites the bitmap written above, so the file ends up with an upper-case
        // extension and JPEG content.
        ASSERT_EQ(SaveToJPEG(s, Scratch(L"picture.JPEG"), 90), ImageResult::Ok);
    }
    // 26 bytes that do not form a picture.
    WriteBytes(Scratch(L"broken.jpg"), std::string("\xFF\xD8\xFF\xE0 not a picture at all", 26));
    {
        Surface s;
        ASSERT_TRUE(s.SetSize(64, 48));
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                s.PixelRow(y)[x] = 0xFF000000u | uint32_t(x * 4 << 8 | y * 5);
        ASSERT_EQ(SaveToJPEG(s, Scratch(L"cut.jpg"), 90), ImageResult::Ok);
        const std::string whole = ReadBytes(Scratch(L"cut.jpg"));
        // Only the first half of a valid JPEG's bytes, so a cut file must be reported like a
        // broken one.
        WriteBytes(Scratch(L"cut.jpg"), whole.substr(0, whole.size() / 2));
    }
    WriteBytes(Scratch(L"empty.bmp"), "");
    WriteBytes(Scratch(L"empty.jpg"), "");
    WriteBytes(Scratch(L"x.txt"), "text");

    const std::wstring exportQuestion = L"Brisolan: " + Texts().msgExportWillBeDisabled;
    struct Case {
        const wchar_t* name;
        bool byDialog;
        int answer;
        std::vector<std::wstring> boxes;
        int width, height;  // 0: no window
    };
    // The cases run in order against one program, so the expected window count adds up from case
    // to case. boxes lists every box text the case shows, and width 0 means no window stays open.
    // With the export question answered No, wide.bmp opens nothing.
    const Case cases[] = {
        {L"missing.bmp", false, IDYES, {L"エラー: " + Texts().msgFileNotFound}, 0, 0},
        {L"wide.bmp", false, IDNO, {exportQuestion}, 0, 0},
        // A picture that will not open says so without asking first.
        {L"broken.jpg", false, IDYES, {L"エラー: " + Texts().msgUnknownFormat}, 0, 0},
        {L"cut.jpg", false, IDYES, {L"エラー: " + Texts().msgUnknownFormat}, 0, 0},
        {L"empty.bmp", true, IDYES, {L"エラー: " + Texts().msgUnknownFormat}, 0, 0},
        {L"empty.jpg", false, IDYES, {L"エラー: " + Texts().msgUnknownFormat}, 0, 0},
        {L"x.txt", false, IDYES, {}, 0, 0},
        {L"picture.JPEG", false, IDYES, {}, 0, 0},
        {L"picture.JPEG", true, IDYES, {exportQuestion}, 20, 12},
        {L"wide.bmp", false, IDYES, {exportQuestion}, 5000, 10},
    };
    // windows counts the documents that should be open so far, and only cases with a width add
    // one.
    int windows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << ui::WideToUtf8(c.name) << (c.byDialog ? " by dialog" : ""));
        // Every message box in this case returns this answer.
        boxes.answer = c.answer;
        if (c.byDialog) {
            dialogAnswer = Scratch(c.name).wstring();
            Run(cmOpenFile);
            // Cleared, so any later dialog nobody expects is cancelled.
            dialogAnswer.clear();
        } else {
            TheMainWindow()->files.OpenFile(Scratch(c.name));
            Pump();
        }
        EXPECT_EQ(TakeBoxTexts(), c.boxes);
        if (c.width) ++windows;
        EXPECT_EQ(TheMainWindow()->documents.Count(), windows);
        if (!c.width) continue;
        DrawingWindow* w = TheMainWindow()->documents.Active();
        ASSERT_NE(w, nullptr);
        const Paper& paper = *w->GetPaper();
        EXPECT_EQ(paper.Width(), c.width);
        EXPECT_EQ(paper.Height(), c.height);
        // Each picture that opened here has event export disabled, and each such open showed
        // exportQuestion first.
        EXPECT_TRUE(paper.EventExportDisabled());
        EXPECT_EQ(ui::Utf8ToWide(paper.Name()), Scratch(c.name).wstring());
        EXPECT_NE(w->Caption().find(c.name), std::wstring::npos);
    }
    // The pixels of the clamped part reached layer 0.
    DrawingWindow* wide = TheMainWindow()->documents.Active();
    // The last case left wide.bmp active.
    ASSERT_NE(wide, nullptr);
    // Column 4999 is the last one kept, and its value 4999*7 + 9*13 = 35110 shows that the left
    // 5000 columns survived the cut.
    EXPECT_EQ(wide->GetPaper()->Composite().GetPixel(4999, 9) & 0xFFFFFF,
              static_cast<uint32_t>((4999 * 7 + 9 * 13) & 0xFFFFFF));
    // The open dialog's filter and start folder: the folder of the last file chosen.
    ASSERT_FALSE(dialogs.empty());
    // The filter's default stays "wpb" even though JPEG and BMP files were chosen.
    EXPECT_EQ(dialogs.back().defaultExt, L"wpb");
    EXPECT_EQ(SavedFolder(), ScratchFolder());
}

TEST_F(DocumentCommandTest, SaveAsReopensWithTheSamePicturesAndHistory) {
    DrawingWindow* w = NewWindow(64, 48);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(
        w->GetCanvas()->Line(TheMainWindow()->Model().CurrentBrush(), 2, 3, 60, 40).applied);
    w->RecomposeAndRefresh();

    // A new canvas asks for a name with "*.wpb"; cancelling changes nothing.
    Run(cmSaveFile);
    // A canvas with no file name makes Save go to a save dialog. The empty dialogAnswer cancels
    // it.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fileName, L"*.wpb");
    EXPECT_TRUE(dialogs[0].save && dialogs[0].overwritePrompt);
    // After the cancel the paper keeps "NONAME", and no box was shown.
    EXPECT_EQ(w->GetPaper()->Name(), "NONAME");
    EXPECT_TRUE(TakeBoxTexts().empty());

    const auto file = Scratch(L"round.wpb");
    dialogAnswer = file.wstring();
    Run(cmSaveFileAs);
    // The save shows exactly one box, and it holds msgSaved.
    EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"情報: " + Texts().msgSaved});
    EXPECT_EQ(ui::Utf8ToWide(w->GetPaper()->Name()), file.wstring());
    EXPECT_NE(w->Caption().find(L"round.wpb"), std::wstring::npos);
    EXPECT_EQ(SavedFolder(), ScratchFolder());

    // OpenFile returns the new window, which is a second document.
    DrawingWindow* reopened = TheMainWindow()->files.OpenFile(file);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(SamePixels(reopened->GetPaper()->Composite(), w->GetPaper()->Composite()));
    const ByteBuffer& a = w->GetCanvas()->Recording().Buffer();
    const ByteBuffer& b = reopened->GetCanvas()->Recording().Buffer();
    // The reopened recording may be longer, but it must begin with every byte of the saved one.
    ASSERT_GE(b.WritePos(), a.WritePos());
    EXPECT_EQ(0, std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.WritePos())));
}

TEST_F(DocumentCommandTest, AFailedOrUnknownSaveKeepsFileNameCaptionAndFolder) {
    DrawingWindow* w = NewWindow(30, 20);
    ASSERT_NE(w, nullptr);
    const auto file = Scratch(L"kept.wpb");
    dialogAnswer = file.wstring();
    Run(cmSaveFileAs);
    // Throws away the box of the first, successful save.
    TakeBoxTexts();
    // The file's bytes, caption and folder are kept to prove that the failed saves below touch
    // none of them.
    const std::string before = ReadBytes(file);
    const std::wstring caption = w->Caption();
    // A different "Path" reveals whether a failed save stored the chosen folder.
    TheMainWindow()->settingsKey.WriteString(L"Path", L"C:\\elsewhere\\");

    struct Case {
        std::wstring chosen;
        std::wstring box;
    };
    // One case is a folder that does not exist, which gives a write failure. The other is an
    // extension the save does not take, which gives unknown format. Neither may create the chosen
    // file.
    const Case cases[] = {
        {Scratch(L"no such folder").wstring() + L"\\kept.wpb",
         L"エラー: " + Texts().msgWriteFailed},
        {Scratch(L"kept.png").wstring(), L"エラー: " + Texts().msgUnknownFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ui::WideToUtf8(c.chosen));
        // Drawing a line first means the document has changes that the failed save must not write
        // anywhere.
        ASSERT_TRUE(w->GetCanvas()->Line(Brush(), 0, 0, 29, 19).applied);
        dialogAnswer = c.chosen;
        Run(cmSaveFileAs);
        EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{c.box});
        EXPECT_EQ(ui::Utf8ToWide(w->GetPaper()->Name()), file.wstring());
        EXPECT_EQ(w->Caption(), caption);
        EXPECT_EQ(SavedFolder(), L"C:\\elsewhere\\");
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_FALSE(std::filesystem::exists(c.chosen));
    }
}

TEST_F(DocumentCommandTest, SaveWritesAPictureBackInItsOwnFormatWithoutADialog) {
    WriteBitmap(Scratch(L"a.bmp"), 40, 30);
    DrawingWindow* w = TheMainWindow()->files.OpenFile(Scratch(L"a.bmp"));
    ASSERT_NE(w, nullptr);
    TakeBoxTexts();
    // The alpha of the fill is 0, but SamePixels compares only the low 24 bits, so only the colour
    // must survive the BMP round trip.
    w->GetCanvas()->FillLayer(0, 0x00FF0000);
    w->RecomposeAndRefresh();
    Run(cmSaveFile);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"情報: " + Texts().msgSaved});
    Surface back;
    ASSERT_EQ(LoadFromBMP(back, Scratch(L"a.bmp")), ImageResult::Ok);
    EXPECT_TRUE(SamePixels(back, w->GetPaper()->Composite()));

    // A copy keeps the document's name; its dialog offers the name without extension.
    dialogAnswer = Scratch(L"copy.jpg").wstring();
    Run(cmSaveCopy);
    ASSERT_EQ(dialogs.size(), 1u);
    // The copy dialog offers the name without folder or extension, with the document's own
    // extension as the default.
    EXPECT_EQ(dialogs[0].fileName, L"a");
    EXPECT_EQ(dialogs[0].defaultExt, L"bmp");
    EXPECT_EQ(dialogs[0].title, L"ファイルの複製を保存");
    Surface jpeg;
    EXPECT_EQ(LoadFromJPEG(jpeg, Scratch(L"copy.jpg")), ImageResult::Ok);
    // Writing the copy leaves the document named after a.bmp.
    EXPECT_EQ(ui::Utf8ToWide(w->GetPaper()->Name()), Scratch(L"a.bmp").wstring());
}

// Save over a picture file that would lose pixels the file had (cut on opening) or
// layers the document has asks first: Yes writes it, No opens Save As. Re-encoding a
// one-layer JPEG asks nothing.
TEST_F(DocumentCommandTest, SaveOverAPictureAsksWhenItWouldLoseSomething) {
    Surface small;
    ASSERT_TRUE(small.SetSize(30, 20));
    small.Fill(0xFF336699);
    struct Case {
        const char* name;
        const wchar_t* file;
        int32_t width, height;  // 0: a 30 x 20 JPEG
        bool addLayer;
        int answer;
        std::vector<std::wstring> said;  // pieces the question holds; none: no question
        int64_t savedWidth;              // the file's picture width afterwards
    };
    // Case "cut": 6000 columns opened as 5000. Yes writes 5000, while No leaves the file 6000
    // wide. Case "layers": an added layer means the question names 2. A one-layer JPEG and an
    // uncut 300-wide bitmap ask nothing.
    const Case cases[] = {
        {"cut, Yes", L"wide.bmp", 6000, 50, false, IDYES, {L"6000", L"5000"}, 5000},
        {"cut, No", L"wide2.bmp", 6000, 50, false, IDNO, {L"6000", L"5000"}, 6000},
        {"layers, No", L"two.jpg", 0, 0, true, IDNO, {L"2"}, 30},
        {"one layer JPEG", L"one.jpg", 0, 0, false, IDYES, {}, 30},
        {"uncut bitmap", L"small.bmp", 300, 200, false, IDYES, {}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Scratch(c.file);
        if (c.width)
            WriteBitmap(path, c.width, c.height);
        else
            ASSERT_EQ(SaveToJPEG(small, path, 90), ImageResult::Ok);
        // The open asks about the export, and Yes lets the file open.
        boxes.answer = IDYES;  // the open's question about the export
        DrawingWindow* w = TheMainWindow()->files.OpenFile(path);
        ASSERT_NE(w, nullptr);
        if (c.addLayer) ASSERT_TRUE(w->GetCanvas()->NewLayer(lmMultiply).applied);
        // Forgets what the open showed, so only the save's boxes and dialogs are counted.
        boxes.calls.clear();
        dialogs.clear();
        boxes.answer = c.answer;
        Run(cmSaveFile);
        if (c.said.empty()) {
            EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"情報: " + Texts().msgSaved});
        } else {
            ASSERT_FALSE(boxes.calls.empty());
            const ui::MessageBoxCall& asked = boxes.calls[0];
            // MB_TYPEMASK keeps just the button bits, so the question must offer Yes and No.
            EXPECT_EQ(asked.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
            for (const std::wstring& piece : c.said)
                EXPECT_NE(asked.text.find(piece), std::wstring::npos) << ui::WideToUtf8(asked.text);
            EXPECT_NE(asked.text.find(Texts().msgSaveOverAnyway), std::wstring::npos);
        }
        // No: Save As instead (cancelled here), and the file stays as it was.
        EXPECT_EQ(dialogs.size(), c.answer == IDNO ? 1u : 0u);
        // No leads to Save As, which the empty dialogAnswer cancels, so exactly one dialog
        // appears.
        Surface back;
        PictureSize saved;
        // Cases with a width were written as bitmaps, and the others as JPEGs.
        const ImageResult read =
            c.width ? LoadFromBMP(back, path, &saved) : LoadFromJPEG(back, path, &saved);
        ASSERT_EQ(read, ImageResult::Ok);
        EXPECT_EQ(saved.width, c.savedWidth);
        // Once written over, the file holds what the document shows: no more question.
        if (c.answer == IDYES && !c.addLayer) {
            // After Yes the file matches the document, so a second save only reports msgSaved. In
            // the "cut" case the file is now 5000 wide.
            boxes.calls.clear();
            Run(cmSaveFile);
            EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"情報: " + Texts().msgSaved});
        }
    }
}

TEST_F(DocumentCommandTest, ExportWritesTheHistoryWithAnEndAndLeavesTheRecordingAsItWas) {
    DrawingWindow* w = NewWindow(50, 40);
    ASSERT_NE(w, nullptr);
    Canvas& canvas = *w->GetCanvas();
    ASSERT_TRUE(canvas.Line(TheMainWindow()->Model().CurrentBrush(), 1, 1, 45, 35).applied);
    ASSERT_TRUE(canvas.FillLayer(0, 0x00408020).applied);
    w->RecomposeAndRefresh();
    w->GetCanvas()->SetName(ui::WideToUtf8(Scratch(L"pic.wpb").wstring()));
    const ByteBuffer& r = canvas.Recording().Buffer();
    // A copy of the recording made before the export, to show the export does not append to it.
    const std::string recorded(reinterpret_cast<const char*>(r.Memory()), r.WritePos());

    const auto file = Scratch(L"pic.wpe");
    dialogAnswer = file.wstring();
    Run(cmExportEvents);
    ASSERT_EQ(dialogs.size(), 1u);
    // The dialog offers the document's name with .wpe in place of .wpb and without its folder.
    EXPECT_EQ(dialogs[0].fileName, L"pic.wpe");
    EXPECT_EQ(dialogs[0].title, L"イベントファイルの保存");
    EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"情報: " + Texts().msgExported});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Memory()), r.WritePos()), recorded);
    const std::string bytes = ReadBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    // The exported file ends with two 0xFF bytes that the unchanged recording checked just above
    // does not get.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\xFF\xFF", 2));
    EXPECT_EQ(SavedFolder(), ScratchFolder());

    // Played at scale 1 and 2: the same picture, and one of double size.
    for (float scale : {1.0f, 2.0f}) {
        // At scale 2 the replayed paper is 100 wide, and its pixels are not compared.
        EventStream stream;
        ASSERT_TRUE(stream.LoadFromFile(file));
        stream.SetScale(scale);
        Paper paper;
        Brush brush;
        while (paper.ApplyEvent(stream, brush).goOn) {
        }
        paper.ComposeAll();
        EXPECT_EQ(paper.Width(), static_cast<int32_t>(50 * scale));
        if (scale == 1.0f) EXPECT_TRUE(SamePixels(paper.Composite(), w->GetPaper()->Composite()));
    }

    // A failed write is reported and the folder stays.
    TheMainWindow()->settingsKey.WriteString(L"Path", L"C:\\elsewhere\\");
    // The "Path" value was set elsewhere just before, and a failed export must leave it unchanged.
    dialogAnswer = Scratch(L"no such folder").wstring() + L"\\x.wpe";
    Run(cmExportEvents);
    EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"エラー: " + Texts().msgWriteFailed});
    EXPECT_EQ(SavedFolder(), L"C:\\elsewhere\\");

    // A document whose export is disabled writes nothing, even when called directly.
    MutablePaper(*w->GetCanvas()).SetEventExportDisabled(1);
    // Even a direct call returns false and opens no dialog once the paper's export flag is set.
    dialogs.clear();
    EXPECT_FALSE(ExportEventFile(TheMainWindow()->parts));
    EXPECT_TRUE(dialogs.empty());
}

// The steps: a 300 x 200 event file imported at twice its size and stopped, a
// rectangle drawn at paper (400, 250)-(500, 350), exported: the file replays to that
// paper. One whose records cannot hold the scale (an odd brush width at half size) is
// refused with a word on why.
TEST_F(DocumentCommandTest, AnExportAfterAScaledImportReplaysToThePaper) {
    struct Case {
        const char* name;
        float scale;
        float width;
        bool exported;
    };
    // The half-size width is 1101/256, and 1101 is odd. Halved, it is 550.5 in these 256ths, so
    // that export is refused.
    for (const Case& c : {Case{"twice the size", 2.0f, 6.0f, true},
                          Case{"half size, odd width", 0.5f, 1101 / 256.0f, false}}) {
        SCOPED_TRACE(c.name);
        const auto source = Scratch(L"grid.wpe");
        {
            Canvas grid;
            ASSERT_TRUE(grid.NewPaper(300, 200).applied);
            Brush brush;
            brush.SetWidth(c.width);
            // Five vertical lines at x 50, 100, 150, 200 and 250 across the 300 x 200 paper.
            for (int i = 1; i < 6; ++i)
                ASSERT_TRUE(grid.Line(brush, i * 50, 0, i * 50, 199).applied);
            ASSERT_TRUE(grid.FillRect(0, 100, 50, 100, 100, 0x808080).applied);
            ASSERT_TRUE(grid.ExportEvents(source));
        }
        DrawingWindow* w = TheMainWindow()->files.ImportEventFile(source, c.scale);
        ASSERT_NE(w, nullptr);
        // Three ticks play part of the import before the stop.
        for (int i = 0; i < 3; ++i) TheMainWindow()->tick.Run();
        TheMainWindow()->menuBar.RunOpeningHandler(cmStopPlayback);
        TheMainWindow()->menuBar.HandleCommand(cmStopPlayback);
        // The stop may take effect on a later tick, so ticks run until playing clears, at most 100
        // times.
        for (int i = 0; i < 100 && w->playing; ++i) TheMainWindow()->tick.Run();
        ASSERT_FALSE(w->playing);
        // Imported at twice the size, the paper is 600 x 400, so the 100 x 100 rectangle at (400,
        // 250) lies inside it.
        ASSERT_TRUE(w->GetCanvas()->FillRect(0, 400, 250, 100, 100, 0x0000FF).applied);

        const auto exported = Scratch(L"exported.wpe");
        // Removed so that the existence check in the refused case reflects only this run.
        std::filesystem::remove(exported);
        dialogAnswer = exported.wstring();
        dialogs.clear();
        boxes.calls.clear();
        TheMainWindow()->menuBar.RunOpeningHandler(cmExportEvents);
        // The item stays enabled in both cases. The refusal comes as a box when the command runs.
        EXPECT_TRUE(ItemEnabled(cmExportEvents));
        Run(cmExportEvents);
        if (c.exported) {
            EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"情報: " + Texts().msgExported});
            // Besides ReplayMatches, the written file is played through StartPlayback at scale 1
            // and compared with the window's composite.
            EXPECT_TRUE(ReplayMatches(*w));
            Canvas replay;
            ASSERT_TRUE(replay.StartPlayback(exported, 1.0f));
            while (!replay.PlayStep().ended) {
            }
            const Paper& shown = *w->GetPaper();
            shown.ComposeAll();
            replay.GetPaper().ComposeAll();
            EXPECT_TRUE(SamePixels(replay.GetPaper().Composite(), shown.Composite()));
        } else {
            // The refusal comes before any dialog, so no file name is asked for.
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(TakeBoxTexts(),
                      std::vector<std::wstring>{L"エラー: " + Texts().msgScaledHistoryNotExported});
            EXPECT_FALSE(std::filesystem::exists(exported));
        }
        w->Destroy();
        Pump();
    }
}

// On a shared canvas the export writes the session's recording of all members, not the
// own stream; an open stroke in either stops it before the dialog.
TEST_F(DocumentCommandTest, ExportOnASharedCanvasWritesTheSessionRecording) {
    // Session hands the export its own stream, which stands for the recording of all members.
    struct Session : SharedCanvasLink {
        void Closing(DrawingWindow&) override {}
        EventStream* SessionRecording() override { return &recording; }
        EventStream recording;
    };
    DrawingWindow* w = NewWindow(50, 40);
    ASSERT_NE(w, nullptr);
    const Brush& brush = TheMainWindow()->Model().CurrentBrush();
    auto link = std::make_unique<Session>();
    EventStream& session = link->recording;
    {
        Canvas members;
        ASSERT_TRUE(members.NewPaper(50, 40).applied);
        ASSERT_TRUE(members.Line(brush, 2, 2, 40, 30).applied);
        ASSERT_TRUE(members.FillLayer(0, 0x00204080).applied);
        const ByteBuffer& b = members.Recording().Buffer();
        // The session stream gets another canvas's recording, so its bytes differ from the
        // window's own recording.
        session.Buffer().WriteBuffer(b.Memory(), b.WritePos());
    }
    // The window owns the link from here on, and session still refers to its stream.
    w->shared = std::move(link);
    w->GetCanvas()->SetSharing(CanvasSharing{true, 1});
    const auto file = Scratch(L"session.wpe");
    std::filesystem::remove(file);
    dialogAnswer = file.wstring();

    // The first export meets an open stroke in the session stream, and the second meets one on the
    // window's own canvas. Each stops before the dialog.
    session.AddStrokeStart(brush, 5, 5, 0.5f);
    Run(cmExportEvents);
    session.EndStroke();
    ASSERT_TRUE(w->GetCanvas()->BeginStroke(brush, 6, 6, 0.5f).applied);
    Run(cmExportEvents);
    w->GetCanvas()->EndStroke();
    // Neither attempt showed a dialog or a box, or wrote a file.
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(TakeBoxTexts().empty());
    EXPECT_FALSE(std::filesystem::exists(file));

    const ByteBuffer& r = session.Buffer();
    const std::string recorded(reinterpret_cast<const char*>(r.Memory()), r.WritePos());
    Run(cmExportEvents);
    EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"情報: " + Texts().msgExported});
    // The file is the session stream plus the two 0xFF bytes, and the stream itself is left as it
    // was.
    EXPECT_EQ(ReadBytes(file), recorded + std::string("\xFF\xFF", 2));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Memory()), r.WritePos()), recorded);
    EXPECT_EQ(SavedFolder(), ScratchFolder());

    // Sharing and the link are removed so that teardown sees a plain local window.
    w->GetCanvas()->SetSharing(CanvasSharing{});
    w->shared.reset();
}

// The import item: the open dialog for event files, then the real import-size dialog,
// answered by a timer inside its modal loop.
TEST_F(DocumentCommandTest, ImportAsksForAFileAndItsSizeAndRemembersTheFolder) {
    const auto file = Scratch(L"drawn.wpe");
    std::filesystem::remove(Scratch(L"gone.wpe"));
    {
        Canvas source;
        ASSERT_TRUE(source.NewPaper(60, 40).applied);
        ASSERT_TRUE(source.Line(TheMainWindow()->Model().CurrentBrush(), 3, 4, 50, 30).applied);
        ASSERT_TRUE(source.ExportEvents(file));
    }
    // Enabled states are set by the File menu's opening handler, so it runs before the check.
    TheMainWindow()->menuBar.RunOpeningHandler(cmFileMenu);
    EXPECT_TRUE(ItemEnabled(cmImportEvents));  // also without a drawing window

    enum class Answer { None, Cancel, DefaultSize, CustomSize };
    Answer answer = Answer::None;
    int sizeDialogs = 0;
    // The size dialog is modal, so HandleCommand returns only after it closes. The timer fires
    // every 20 ms inside that modal loop to answer it.
    ui::Timer timer;
    timer.SetInterval(20);
    timer.onTimer = [&] {
        HWND h = FindWindowW(ImportSizeDialog::kClassName, nullptr);
        // Resetting answer after one click means each dialog is answered once. With answer None
        // the timer does nothing, as when the file dialog is cancelled.
        if (!h || !IsWindowVisible(h) || answer == Answer::None) return;
        auto* dialog = static_cast<ImportSizeDialog*>(ui::Form::FromHandle(h));
        ++sizeDialogs;
        // The custom size is chosen; its list offers "2.0" from the start.
        if (answer == Answer::CustomSize) dialog->sizeGroup.SetItemIndex(1);
        // Index 1 picks the custom size, whose list starts at 2.0, so the 60 x 40 source opens as
        // 120 x 80.
        ui::Button& button = answer == Answer::Cancel ? dialog->cancelButton : dialog->okButton;
        answer = Answer::None;
        // A WM_COMMAND carrying BN_CLICKED and the button's handle, as the button itself would
        // send. It is posted so the modal loop handles it.
        PostMessageW(h, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button.Handle()));
    };
    timer.SetEnabled(true);

    struct Case {
        const char* name;
        std::wstring chosen;  // empty: the file dialog is cancelled
        Answer answer;
        int sizeDialogs;
        std::vector<std::wstring> boxes;
        int32_t width, height;  // 0: no window
        bool remembered;
    };
    // When the file dialog is cancelled, the size dialog never appears. For a missing file, the
    // size dialog is answered first, then a not-found box appears, and the folder is stored
    // anyway.
    const Case cases[] = {
        {"file dialog cancelled", L"", Answer::Cancel, 0, {}, 0, 0, false},
        {"size dialog cancelled", file.wstring(), Answer::Cancel, 1, {}, 0, 0, false},
        {"default size", file.wstring(), Answer::DefaultSize, 1, {}, 60, 40, true},
        {"custom size 2.0", file.wstring(), Answer::CustomSize, 1, {}, 120, 80, true},
        {"missing file",
         Scratch(L"gone.wpe").wstring(),
         Answer::DefaultSize,
         1,
         {L"エラー: " + Texts().msgFileNotFound},
         0,
         0,
         true},
    };
    int windows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring elsewhere = L"C:\\elsewhere\\";
        // "Path" is reset in each case, so a stored folder shows that this case remembered it.
        TheMainWindow()->settingsKey.WriteString(L"Path", elsewhere);
        dialogs.clear();
        dialogAnswer = c.chosen;
        answer = c.answer;
        sizeDialogs = 0;
        TheMainWindow()->menuBar.RunOpeningHandler(cmFileMenu);
        TheMainWindow()->menuBar.HandleCommand(cmImportEvents);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_FALSE(dialogs[0].save);
        EXPECT_EQ(dialogs[0].defaultExt, L"wpe");
        EXPECT_EQ(dialogs[0].filter, L"Brisolanイベント形式 (*.wpe)|*.wpe");
        // The open dialog starts in the stored "Path" folder.
        EXPECT_EQ(dialogs[0].initialDir, elsewhere);
        EXPECT_EQ(sizeDialogs, c.sizeDialogs);
        EXPECT_EQ(TakeBoxTexts(), c.boxes);
        EXPECT_EQ(SavedFolder(), c.remembered ? ScratchFolder() : elsewhere);
        if (c.width) ++windows;
        ASSERT_EQ(TheMainWindow()->documents.Count(), windows);
        if (c.width) {
            DrawingWindow* w = TheMainWindow()->documents.Active();
            ASSERT_NE(w, nullptr);
            // An imported window starts out playing its events.
            EXPECT_TRUE(w->playing);
            EXPECT_EQ(w->GetPaper()->Width(), c.width);
            EXPECT_EQ(w->GetPaper()->Height(), c.height);
        }
        Pump();
    }
    timer.SetEnabled(false);
    dialogAnswer.clear();
    // No size dialog window is left once all cases have run.
    EXPECT_EQ(FindWindowW(ImportSizeDialog::kClassName, nullptr), nullptr);  // freed each time
}

TEST_F(DocumentCommandTest, CaptureNamesTheFirstFreeFileOfTheDay) {
    // Capture names are year-month-day without zero padding, followed by an index, so this date
    // gives "2005-3-7-N.bmp".
    TheMainWindow()->files.todaySource = [] { return LocalDate{2005, 3, 7}; };
    // With no drawing window, the capture returns an empty path and shows no box.
    EXPECT_EQ(CaptureActiveWindow(TheMainWindow()->parts), std::filesystem::path());  // no window
    EXPECT_TRUE(TakeBoxTexts().empty());
    DrawingWindow* w = NewWindow(33, 22);
    ASSERT_NE(w, nullptr);

    // Without a saved folder the program's folder is used.
    const auto first = CaptureActiveWindow(TheMainWindow()->parts);
    // The program folder is joined directly, so the name goes right after it.
    EXPECT_EQ(first, std::filesystem::path(ui::ProgramFolder() + L"2005-3-7-0.bmp"));
    EXPECT_EQ(TakeBoxTexts(), std::vector<std::wstring>{L"情報: " + Texts().msgCaptured + L" - " +
                                                        first.wstring()});
    std::filesystem::remove(first);

    const std::wstring folder = ScratchFolder();
    TheMainWindow()->settingsKey.WriteString(L"Path", folder);
    // Indexes 0 and 1 are taken, so the menu's capture must write index 2.
    WriteBytes(folder + L"2005-3-7-0.bmp", "x");
    WriteBytes(folder + L"2005-3-7-1.bmp", "x");
    Run(cmQuickSaveBitmap);
    Surface s;
    ASSERT_EQ(LoadFromBMP(s, folder + L"2005-3-7-2.bmp"), ImageResult::Ok);
    EXPECT_EQ(s.Width(), 33);
    EXPECT_EQ(s.Height(), 22);
    // The fixed date is dropped so later tests use the real date again.
    TheMainWindow()->files.todaySource = nullptr;
}

TEST_F(DocumentCommandTest, ADropOpensTheFirst32NamesAndSkipsOverlongOnes) {
    std::vector<std::wstring> names;
    // This name is over 300 characters, and the drop skips it without opening it.
    names.push_back(L"C:\\" + std::wstring(300, L'x') + L".wpb");
    for (int i = 0; i < 40; ++i) names.push_back(L"C:\\dropped\\" + std::to_wstring(i) + L".wpb");
    size_t chars = 0;
    for (const auto& n : names) chars += n.size() + 1;
    // The block is DROPFILES followed by the names, each ended by a zero, plus one more zero that
    // ends the list. GHND zero-fills the block, so the copies below leave those zeros in place.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + (chars + 1) * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    // The names start right after the header, which matches pFiles.
    auto* text = reinterpret_cast<wchar_t*>(drop + 1);
    for (const auto& n : names) {
        std::copy(n.begin(), n.end(), text);
        text += n.size() + 1;
    }
    GlobalUnlock(block);

    std::vector<std::wstring> opened;
    // The hook records each path and returns nullptr, so nothing is really opened.
    TheMainWindow()->files.openFileHook = [&](const std::filesystem::path& p) -> DrawingWindow* {
        opened.push_back(p.wstring());
        return nullptr;
    };
    SendMessageW(TheMainWindow()->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
    TheMainWindow()->files.openFileHook = nullptr;
    // Of 41 names only the first 32 are looked at. Skipping the long one leaves 31, and the last
    // of them is 30.wpb.
    ASSERT_EQ(opened.size(), 31u);  // 32 names, the first too long
    EXPECT_EQ(opened.front(), L"C:\\dropped\\0.wpb");
    EXPECT_EQ(opened.back(), L"C:\\dropped\\30.wpb");
}

// The dialogs' filters are built from the table of file kinds and must stay the texts
// they always were; an extension's kind is found in any case.
TEST(FileKindsTest, TheDialogFiltersAreTheFixedTextsAndExtensionsMatchInAnyCase) {
    EXPECT_EQ(OpenDialogFilter(),
              L"読み込み可能ﾌｧｲﾙ (*.wpb; *.bmp; *.jpg)|*.wpb;*.bmp;*.jpg|Brisolan1.1 形式 "
              L"(*.wpb)|*.wpb|Windows ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ形式 (*.bmp)|*.bmp|JPEG format (*.jpg)|*.jpg");
    EXPECT_EQ(SaveDialogFilter(),
              L"Brisolan形式 (画像データ) *.wpb|*.wpb|Windowsビットマップファイル(*.bmp)|*.bmp|"
              L"JPEGファイル (*.jpg)|*.jpg");
    EXPECT_EQ(CopyDialogFilter(),
              L"Windowsビットマップファイル(*.bmp)|*.bmp|JPEGファイル (*.jpg)|*.jpg");
    EXPECT_EQ(EventDialogFilter(), L"Brisolanイベント形式 (*.wpe)|*.wpe");

    const struct {
        const wchar_t* name;
        int kind;  // -1: none
    } cases[] = {
        {L"a.WPB", int(FileKind::LayeredImage)},
        {L"C:\\x.y\\a.Bmp", int(FileKind::Bitmap)},
        {L"a.jpg", int(FileKind::Jpeg)},
        {L"a.JpEg", int(FileKind::Jpeg)},
        {L"a.wpe", int(FileKind::EventFile)},
        {L"a.wpb.txt", -1},
        {L"wpb", -1},
        {L"a.", -1},
    };
    for (const auto& c : cases) {
        const FileKindRow* row = FileKindOf(c.name);
        // A null row counts as -1. The cases show that only the last extension counts, "wpb" with
        // no dot and "a." match nothing, a dot in a folder name is ignored, and case does not
        // matter.
        EXPECT_EQ(row ? int(row->kind) : -1, c.kind) << ui::WideToUtf8(c.name);
    }
}

TEST_F(DocumentCommandTest, TheFileMenuOffersWhatTheActiveDocumentAllows) {
    const UINT items[] = {cmOpenFile,   cmCloseFile, cmSaveFile,
                          cmSaveFileAs, cmSaveCopy,  cmExportEvents};
    // state gives one digit per item in the order Open, Close, Save, Save As, Save Copy, Export.
    auto state = [&] {
        TheMainWindow()->menuBar.RunOpeningHandler(cmFileMenu);
        std::string s;
        for (UINT id : items) s += ItemEnabled(id) ? '1' : '0';
        return s;
    };
    // With no window, only Open is offered.
    EXPECT_EQ(state(), "100000");  // no window
    DrawingWindow* w = NewWindow(20, 20);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(state(), "111111");  // local
    w->playing = 1;
    // While playing, only Open and Close are offered.
    EXPECT_EQ(state(), "110000");
    w->playing = 0;
    MutablePaper(*w->GetCanvas()).SetEventExportDisabled(1);
    // Disabled export turns off only the Export item.
    EXPECT_EQ(state(), "111110");
    w->GetCanvas()->SetSharing(CanvasSharing{true, 1});
    // On a shared canvas all three saves are off, and Export is on even though the paper's export
    // flag set above is still 1.
    EXPECT_EQ(state(), "110001");
    w->GetCanvas()->SetSharing(CanvasSharing{});

    // A double click on the empty frame asks for a file to open.
    SendMessageW(TheMainWindow()->MdiClient(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(600, 500));
    // A double click on the empty client area opens an open dialog, whose filter begins with the
    // open filter's first entry.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].filter.rfind(L"読み込み可能ﾌｧｲﾙ (*.wpb; *.bmp; *.jpg)|", 0), 0u);
}

}  // namespace
}  // namespace brisolan::test
