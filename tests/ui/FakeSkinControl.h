/*
 * Keeps the last value or a flag for each call, so a test can run skin table code without a real
 * window or image and then read the public fields. The guard class below clears the control
 * pointers around such a test.
 */
#pragma once
// A skinned control that only records what the skin tables do to it.
#include "ui/SkinControl.h"
#include "ui/SkinTables.h"

#include <string>
#include <vector>

class FakeSkinControl : public SkinControl {
public:
    explicit FakeSkinControl(bool hasWindow = true, int imageWidth = 40, int imageHeight = 20)
        : m_hasWindow(hasWindow), m_imageWidth(imageWidth), m_imageHeight(imageHeight) {}

    void SetUIID(const std::string& uiid) override { uiidSet = uiid; }
    // The handle is made up and names no window; it serves only to be non-null.
    HWND GetHwnd() const override { return m_hasWindow ? reinterpret_cast<HWND>(0x1000) : nullptr; }
    bool LoadImages(int imageId) override {
        loadedImages.push_back(imageId);
        return true;
    }
    bool UseLayoutSize() const override { return useLayoutSize; }
    void SetWidth(int w) override { width = w; }
    void SetHeight(int h) override { height = h; }
    void ApplySize() override { sizeApplied = true; }
    // Replaces any width and height set before, with 40 x 20 unless the test chose another image
    // size.
    void SizeToImage() override {
        width = m_imageWidth;
        height = m_imageHeight;
        sizedToImage = true;
    }
    void MoveWindowTo(int x, int y) override {
        moved = true;
        posX = x;
        posY = y;
    }

    std::string uiidSet;
    std::vector<int> loadedImages;
    bool useLayoutSize = false;
    // -1 tells a size that was never set from one set to 0.
    int width = -1;
    int height = -1;
    bool sizeApplied = false;
    bool sizedToImage = false;
    bool moved = false;
    int posX = 0;
    int posY = 0;

private:
    bool m_hasWindow;
    int m_imageWidth;
    int m_imageHeight;
};

// The tables are process-wide and keep control pointers; a test that registers fakes forgets them on exit.
class ForgetSkinControls {
public:
    // Clearing at the start as well drops pointers left by earlier code in the process.
    ForgetSkinControls() { Forget(); }
    ~ForgetSkinControls() { Forget(); }

private:
    static void Forget() {
        for (SkinCtrlEntry& row : SkinCtrlTable())
            row.ctrl = nullptr;
    }
};
