#include "QuitState.h"

#include <atomic>

namespace QuitState {

namespace {
std::atomic<bool> Ending{false};
} // namespace

void BeginWithoutQuestions() { Ending = true; }

bool WithoutQuestions() { return Ending; }

} // namespace QuitState
