#pragma once
// The program asked by the system to end (a logout, a shutdown, a kill: see
// platform/QuitSignals.h). It ends as a quit does, but nobody is there to
// answer: from then on no box is shown (each answers as its Escape would),
// a changed card's window closes without saving and without its question,
// and the end does not wait for a write a share holds (what it leaves goes
// to the remover, as after "Выйти, не дожидаясь").
namespace QuitState {

void BeginWithoutQuestions();
bool WithoutQuestions();

} // namespace QuitState
