#pragma once
// Where the controls of the "Фрагменты" page go for a page of W x H pixels:
// the eight thumbnails along the top between the two frame buttons, the
// filter row under them, the tool column on the left and the strip beside it.
#include <QRect>

#include <array>

struct TFragmentsLayout {
    std::array<QRect, 8> MiniFrag;
    QRect ButtonPrevFrag, ButtonNextFrag;
    QRect ComboBoxFrag, ButtonFragTypePrev, ButtonFragTypeNext;
    QRect FragInfoBox1, FragInfoBox2;
    QRect PanelButton, PanelFrag;
};

// `frameButtonWidth` is the width of the previous/next buttons; a thumbnail
// is never taller than a sixteenth of `screenHeight`.
TFragmentsLayout FragmentsPageLayout(int W, int H, int frameButtonWidth, int screenHeight);
