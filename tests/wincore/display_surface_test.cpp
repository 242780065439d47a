// DisplaySurface under Wine: the DIB section's memory is the surface's bottom-up pixel buffer,
// resizing swaps sections safely, and blits to a real window carry the pixels exactly.
#include "ui/display_surface.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "files/image_files.h"

namespace brisolan {
namespace {

using ui::DisplaySurface;

uint32_t Color(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x * 9 & 255) << 16 |
           static_cast<uint32_t>(y * 13 & 255) << 8 | static_cast<uint32_t>((x ^ y) * 5 & 255);
}

void FillPattern(Surface& s) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) s.SetPixel(x, y, Color(x, y));
}

// GDI's COLORREF is 0x00BBGGRR.
uint32_t FromColorRef(COLORREF c) {
    return 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

TEST(DibSurface, SectionIsTheBottomUpPixelBuffer) {
    DisplaySurface s;
    ASSERT_TRUE(s.HasDC());
    EXPECT_EQ(s.Width(), 4);
    EXPECT_EQ(s.Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.GetPixel(x, y), 0xFF000000u);

    ASSERT_TRUE(s.SetSize(7, 5));
    FillPattern(s);
    HDC dc = s.GetDC();
    ASSERT_NE(dc, nullptr);
    HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    DIBSECTION info = {};
    ASSERT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.dsBm.bmBits, s.Pixels());
    EXPECT_EQ(info.dsBmih.biWidth, 7);
    EXPECT_EQ(info.dsBmih.biHeight, 5);  // positive: bottom-up
    EXPECT_EQ(info.dsBmih.biBitCount, 32);
    // GDI sees row 0 at the top, exactly as the kernels do.
    GdiFlush();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(FromColorRef(::GetPixel(dc, x, y)), Color(x, y));
}

TEST(DibSurface, SetSizeKeepsOrSwapsSections) {
    DisplaySurface s;
    ASSERT_TRUE(s.SetSize(6, 3));
    FillPattern(s);
    HDC dc = s.GetDC();
    // The same size keeps the section and the pixels.
    ASSERT_TRUE(s.SetSize(6, 3));
    EXPECT_EQ(s.GetDC(), dc);
    EXPECT_EQ(s.GetPixel(5, 2), Color(5, 2));
    // Sides below 1 become 2; a minimised window's size asked twice makes one section.
    ASSERT_TRUE(s.SetSize(0, -3));
    EXPECT_EQ(s.Width(), 2);
    EXPECT_EQ(s.Height(), 2);
    HDC small = s.GetDC();
    ASSERT_TRUE(s.SetSize(0, 0));
    EXPECT_EQ(s.GetDC(), small);
    EXPECT_EQ(s.GetPixel(1, 1), 0xFF000000u);
    // A refused size keeps the surface as it was.
    FillPattern(s);
    EXPECT_FALSE(s.SetSize(20000, 10));
    EXPECT_EQ(s.Width(), 2);
    EXPECT_EQ(s.GetDC(), small);
    EXPECT_EQ(s.GetPixel(1, 0), Color(1, 0));
}

TEST(DibSurface, CopyFromDCMakesPixelsOpaque) {
    DisplaySurface src, dst;
    ASSERT_TRUE(src.SetSize(9, 4));
    FillPattern(src);
    src.SetPixel(3, 1, 0x00123456);  // A = 0
    ASSERT_TRUE(dst.CopyFromDC(src.GetDC(), 9, 4));
    EXPECT_EQ(dst.Width(), 9);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(dst.GetPixel(x, y), src.GetPixel(x, y) | 0xFF000000u) << x << "," << y;
}

TEST(DibSurface, PicturesLoadIntoTheSection) {
    Surface picture;
    picture.SetSize(13, 6);
    FillPattern(picture);
    const std::string path = (std::filesystem::temp_directory_path() / "brisolan-dib.bmp").string();
    ASSERT_EQ(SaveToBMP(picture, path.c_str()), ImageResult::Ok);
    DisplaySurface s;
    ASSERT_EQ(LoadFromBMP(s, path.c_str()), ImageResult::Ok);
    std::filesystem::remove(path);
    ASSERT_EQ(s.Width(), 13);
    HDC dc = s.GetDC();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_EQ(FromColorRef(::GetPixel(dc, x, y)), Color(x, y));
}

// A plain top-level window without a background brush, so nothing but our blits
// paints its client area.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrisolanDibTest";
        RegisterClassW(&wc);
        wnd_ = CreateWindowExW(WS_EX_TOPMOST, L"BrisolanDibTest", L"dib", WS_POPUP | WS_VISIBLE, 0,
                               0, 64, 48, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(wnd_, nullptr);
        Pump();
    }
    void TearDown() override {
        if (wnd_ != nullptr) DestroyWindow(wnd_);
    }
    static void Pump() {
        MSG msg;
        for (int i = 0; i < 20; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(5);
        }
    }
    // What the window shows now, read back through the window's DC.
    void ReadBack(DisplaySurface& out) {
        HDC wdc = ::GetDC(wnd_);
        ASSERT_TRUE(out.CopyFromDC(wdc, 64, 48));
        ::ReleaseDC(wnd_, wdc);
    }

    HWND wnd_ = nullptr;
};

TEST_F(WindowTest, BlitToTheWindowAndBack) {
    RECT client;
    GetClientRect(wnd_, &client);
    ASSERT_EQ(client.right, 64);
    ASSERT_EQ(client.bottom, 48);

    // Exactly the client size with Stretch: pixel for pixel.
    DisplaySurface s, seen;
    ASSERT_TRUE(s.SetSize(64, 48));
    FillPattern(s);
    s.DrawToWindow(wnd_, 0, 0, true);
    ReadBack(seen);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(seen.GetPixel(x, y), Color(x, y)) << x << "," << y;

    // Unscaled at an offset.
    DisplaySurface small;
    ASSERT_TRUE(small.SetSize(10, 6));
    small.Fill(0xFF203040);
    small.DrawToWindow(wnd_, 20, 30, false);
    ReadBack(seen);
    EXPECT_EQ(seen.GetPixel(20, 30), 0xFF203040u);
    EXPECT_EQ(seen.GetPixel(29, 35), 0xFF203040u);
    EXPECT_EQ(seen.GetPixel(30, 35), Color(30, 35));
    EXPECT_EQ(seen.GetPixel(19, 30), Color(19, 30));

    // Any other size with Stretch fills the client area: 32 x 24 doubled.
    DisplaySurface half;
    ASSERT_TRUE(half.SetSize(32, 24));
    FillPattern(half);
    half.DrawToWindow(wnd_, 5, 5, true);
    ReadBack(seen);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(seen.GetPixel(x, y), Color(x / 2, y / 2)) << x << "," << y;
}

}  // namespace
}  // namespace brisolan
