// A fixture for the command tests: a running program with recorded message boxes and
// file dialogs, drawing windows made to order, scratch files, and the replay check
// (the window's recording applied to a fresh paper gives the same composite).
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "pixels/surface.h"
#include "program/main_window.h"
#include "records/event_stream.h"
#include "ui/app.h"
#include "ui/system_services.h"

namespace brisolan::test {

class CommandTest : public RunningProgramTest {
protected:
    CommandTest() : RunningProgramTest(IDYES) {}
    void SetUp() override {
        RunningProgramTest::SetUp();
        if (HasFatalFailure()) return;
        ui::SetFileDialogResponder([this](const ui::FileDialogRequest& r, std::wstring& chosen) {
            dialogs.push_back(r);
            if (dialogAnswer.empty()) return false;
            chosen = dialogAnswer;
            return true;
        });
    }
    void TearDown() override {
        ui::SetFileDialogResponder({});
        RunningProgramTest::TearDown();
    }

    static std::filesystem::path Scratch(const std::wstring& name) {
        return std::filesystem::path(ScratchFolder()) / name;
    }
    static void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::string ReadBytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool SamePixels(const Surface& a, const Surface& b) {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
        for (int32_t y = 0; y < a.Height(); ++y)
            for (int32_t x = 0; x < a.Width(); ++x)
                if ((a.PixelRow(y)[x] ^ b.PixelRow(y)[x]) & 0xFFFFFF) return false;
        return true;
    }
    // The window's recording applied to a fresh paper gives the window's composite.
    static bool ReplayMatches(DrawingWindow& window) {
        const ByteBuffer& recorded = window.GetCanvas()->Recording().Buffer();
        EventStream stream;
        stream.Buffer().WriteBuffer(recorded.Memory(), recorded.WritePos());
        Paper paper;
        Brush brush;
        while (stream.Buffer().Remaining() > 0)
            if (!paper.ApplyEvent(stream, brush).goOn) return false;
        paper.ComposeAll();
        const Paper& shown = *window.GetPaper();
        shown.ComposeAll();
        return SamePixels(paper.Composite(), shown.Composite());
    }
    // The titles and texts of the boxes shown since the last call.
    std::vector<std::wstring> TakeBoxTexts() {
        std::vector<std::wstring> texts;
        for (const auto& c : boxes.calls) texts.push_back(c.title + L": " + c.text);
        boxes.calls.clear();
        return texts;
    }
    static bool ItemEnabled(UINT id) {
        return !(GetMenuState(TheMainWindow()->menuBar.Handle(), id, MF_BYCOMMAND) &
                 (MF_GRAYED | MF_DISABLED));
    }

    std::vector<ui::FileDialogRequest> dialogs;
    std::wstring dialogAnswer;  // empty: the dialogs are cancelled
};

}  // namespace brisolan::test
