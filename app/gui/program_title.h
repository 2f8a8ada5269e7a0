// The program's title, shown in the captions of its windows and messages.
#pragma once

inline constexpr const char* kProgramTitle = "Kelvane Quellmark";
