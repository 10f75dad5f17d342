#include "ScrollBarSteps.h"

#include <QScrollBar>
#include <QVariant>

#include <algorithm>

namespace {
constexpr const char *kLargeStep = "largeStep";
}

namespace ScrollBarSteps {

int LargeStep(const QScrollBar *bar)
{
    return std::max(bar->property(kLargeStep).toInt(), 1);
}

void SetRange(QScrollBar *bar, int maximum, int page, int largeStep)
{
    if (!bar->property(kLargeStep).isValid()) {
        // The slider has already moved by its page when this runs; the value
        // is still the old one, so the move is made again by our own step.
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
            if (action == QAbstractSlider::SliderPageStepAdd)
                bar->setSliderPosition(std::min(bar->value() + LargeStep(bar), bar->maximum()));
            else if (action == QAbstractSlider::SliderPageStepSub)
                bar->setSliderPosition(std::max(bar->value() - LargeStep(bar), bar->minimum()));
        });
    }
    bar->setProperty(kLargeStep, std::max(largeStep, 1));
    page = std::max(page, 1);
    bar->setRange(0, std::max(maximum - page + 1, 0));
    bar->setSingleStep(1);
    bar->setPageStep(page);
}

} // namespace ScrollBarSteps
