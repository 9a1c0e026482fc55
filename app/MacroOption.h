// The command-line option "--macro FILE": a macro file that the program plays
// once it has started, so that a whole run can be scripted without a screen.
// The option is taken out of the arguments before the others are read; the
// file is played through the same macro player that protocols and remote
// control use, with its messages in the notebook.
#pragma once

#include <string>

// A file name from the command line as the program's file layer takes it:
// absolute (relative names start at the shell's working directory, not at the
// program's default directory) and in Mac OS Roman.
std::string ProgramFileName_MacroOption(const char* argument);
// Removes "--macro FILE" from argv (argc shrinks) and keeps FILE. FALSE when
// the option is given without a file or more than once.
bool TakeOption_MacroOption(int& argc, char** argv);
// The file to play; empty when the option was not given.
const std::string& File_MacroOption();
// Plays the file after start-up; TRUE when there is none or when it played
// to its end. Ends with a notebook line that tells which.
bool Play_MacroOption();
