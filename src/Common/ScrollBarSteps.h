#pragma once
// Scroll bars whose page click moves by its own step, apart from the page the
// thumb shows: the ECG graphs and pickers page by a tenth of their range
// while the thumb shows what is visible.
class QScrollBar;

namespace ScrollBarSteps {
// Positions 0 .. maximum - page + 1 with a thumb of `page` (at least 1), a
// single step of 1 and page clicks of `largeStep` (at least 1).
void SetRange(QScrollBar *bar, int maximum, int page, int largeStep);
int LargeStep(const QScrollBar *bar);
} // namespace ScrollBarSteps
