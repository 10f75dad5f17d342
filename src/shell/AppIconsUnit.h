#pragma once
// The program's own pictures, drawn here so that they need no file, theme
// or plug-in: the program icon (a heart with an ECG trace) and one picture
// per main tool-bar command that shows what the command does.
#include <QIcon>

namespace AppIcons {

enum TToolPicture {
    tpRecorder,       // recorder windows: a recorder with its trace
    tpOpenCard,       // choosing a patient card: a folder with a card
    tpHelp,           // help: a question mark
    tpExit,           // end of work: a door and an arrow out
    tpReport,         // conclusion window: a sheet and a pen
    tpPrint,          // printing the report: a printer
    tpSendMail,       // sending the card: an envelope
    tpAlign,          // arranging the windows: windows put in order
    tpAnalysisParams, // blood-pressure analysis parameters: sliders
    tpControlMeasure, // control measurements: a pressure gauge with a tick
    tpWebSite,        // the maker's web site: a globe
    tpCount
};

// The program icon in the usual sizes from 16 to 256 pixels.
QIcon ProgramIcon();
// One tool-bar picture at `side` pixels (and twice that for dense screens).
QIcon ToolPicture(TToolPicture which, int side = 20);

} // namespace AppIcons
