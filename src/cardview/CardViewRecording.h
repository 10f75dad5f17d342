#pragma once
// The recording a card window shows, held open by the window (see
// CardViewFullEcg.cpp); null when it shows none it could hold.
class QFile;
class TCardView;

QFile *ShownRecording(TCardView &view);
