/*
 * Computes the control rectangles by plain integer arithmetic from the top down, without touching
 * a widget. The thumbnail height h comes first, and the rows below are offset from it. Differences
 * are clamped at zero, so a tiny page gives empty thumbnails and panels instead of negative sizes.
 */
#include "FragmentsLayout.h"

#include <algorithm>

TFragmentsLayout FragmentsPageLayout(int W, int H, int frameButtonWidth, int screenHeight)
{
    TFragmentsLayout l;
    const int p = frameButtonWidth + 8;
    // For W = 1000 and 24-pixel buttons, p is 32, w is 908 / 8 = 113 and the step about 117.57,
    // which puts the last thumbnail at about 855, ending near 968 = W - p.
    const int w = std::max((W - 2 * p - 28) / 8, 0);
    int h = std::max((H - 8) / 8, 0);
    if (screenHeight > 0)
        h = std::min(h, screenHeight / 16);
    // The step is a single-precision seventh, so that the last thumbnail ends
    // at W - p or a pixel short of it.
    const float s = static_cast<float>(std::max(W - 2 * p - w, 0)) * (1.0f / 7.0f);
    for (int i = 0; i < 8; ++i)
        l.MiniFrag[i] = QRect(p + static_cast<int>(static_cast<float>(i) * s), 0, w, h);

    const int frameHeight = std::min(h, 32);
    const int frameTop = (h - frameHeight) / 2;
    l.ButtonPrevFrag = QRect(4, frameTop, frameButtonWidth, frameHeight);
    l.ButtonNextFrag = QRect(W - frameButtonWidth - 4, frameTop, frameButtonWidth, frameHeight);

    const int rowTop = h + 4;
    l.ComboBoxFrag = QRect(40, rowTop, 128, 20);
    l.ButtonFragTypePrev = QRect(l.ComboBoxFrag.left() + 128 + 4, rowTop, 24, 20);
    l.ButtonFragTypeNext = QRect(l.ButtonFragTypePrev.left() + 24 + 2, rowTop, 24, 20);
    l.FragInfoBox1 = QRect(l.ButtonFragTypeNext.left() + 24 + 4, rowTop, 160, 20);
    const int box2Left = l.FragInfoBox1.left() + 160 + 4;
    l.FragInfoBox2 = QRect(box2Left, rowTop, std::max(W - 4 - box2Left, 0), 20);

    const int rowBottom = rowTop + 20;
    l.PanelButton = QRect(0, rowBottom + 4, 36, std::max(H - h - 8, 0));
    l.PanelFrag = QRect(40, rowBottom + 4, std::max(W - 36 - 8, 0), std::max(H - rowBottom - 8, 0));
    return l;
}
