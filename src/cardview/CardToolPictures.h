#pragma once
// The pictures of the card window's tool buttons, drawn here so that they
// need no file or theme: each shows what its button does (a zoom's arrows,
// the line width, the kind of label the next press makes...).
#include <QIcon>
#include <QImage>

namespace CardPictures {

enum TPicture {
    // The fragment hints, the line widths and the label kinds, in the order
    // the buttons pick them by number.
    cpInfoOff,      // 0: value hints over the strip switched off
    cpInfoOn,       // 1: switched on
    cpLineThin,     // 2: line width 1
    cpLineThick,    // 3: line width 2
    cpLabelTime,    // 4: the next label measures time
    cpLabelLevel,   // 5: the next label measures a level
    cpZoomInH,      // horizontal zoom in: arrows apart
    cpZoomOutH,     // horizontal zoom out: arrows together
    cpZoomInV,
    cpZoomOutV,
    cpZoomIn,       // the heart-rate trend's zoom: a magnifier with +
    cpZoomOut,      // and with -
    cpMaximize,     // one window over the whole panel
    cpRestore,      // the windows back in their places
    cpPrevious,     // a triangle to the left
    cpNext,         // a triangle to the right
    cpHrGraph,      // heart rate as a curve
    cpHrBars,       // heart rate as bars
    cpHrShortLevel, // level axis cut below the lowest rate
    cpHrFullLevel,  // level axis from 0
    cpNearestFragment, // the floating fragment panel over the trend
    cpFullEcg,      // to the full recording
    cpStDefaults,   // the measuring points back to their defaults
    cpStRecalc,     // the ST levels measured again
    cpCount
};

// A tool-button icon (transparent background) at `size` pixels, drawn
// twice as large for dense screens.
QIcon Icon(TPicture which, QSize size = QSize(16, 14));
// The picture for a self-painted button, whose bottom-left pixel names the
// colour that stays transparent.
QImage Glyph(TPicture which, QSize size = QSize(16, 14));

} // namespace CardPictures
