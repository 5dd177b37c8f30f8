#pragma once
// The host configuration: everything a run can be told comes from the command line. The
// parser fills these globals once, before anything else runs; every subsystem reads them.
#include <string>

#include "host/types.h"

// Host configuration globals.
extern std::string dataDir;
extern std::string saveDir;
extern float renderScale;
extern bool nearestOnly;
extern float worldScaleY;
extern s32 hintDevice;
extern bool touchUi;
extern bool onlineMode;
extern bool moreGames;
extern bool aimFollow;
extern bool noAimSteer;
extern bool doubleTapDash;
extern bool hotbarHud;
extern bool hotbarHidden;
extern bool fourWay;
extern bool noDiagBoost;
extern bool noStripFix;
extern bool fastPresent;
extern bool traceFiles;
extern bool trace;

// Start-up settings, used by the entry point and its loops.
extern std::string apkPath;
extern s32 windowScale;
extern bool fullscreen;
extern s32 frameRateOption;
extern bool softRequested;
extern bool gpuRequested;
extern s32 headlessFrames;
extern std::string scriptText;
extern s32 dumpEvery;
extern std::string dumpDir;
extern double runSeconds;
extern std::string injectText;

// Set from VQ_DEBUG_STATE at start-up, not by an option.
extern bool debugInput;
extern bool debugState;

extern const char* const usageText;

// Parses the arguments after the program name into the globals above. Any word that is not
// an option prints the usage text and ends the process (code 0 for --help, else 1).
void parseCommandLine(int argc, char** argv);
// Puts every global above back to its default (tests parse several command lines).
void resetConfiguration();
