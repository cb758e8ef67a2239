// Orvel — text drawing and measuring in the ink colours.
#pragma once

#include <string>
#include <orvel/string_arg.hpp>

namespace orvel {

// Draw a string with its top-left corner at x, y (a line feed starts a new
// line under x; other bytes below 32 are skipped).
void Text(int x, int y, StringArg text);
// Draw a string centred horizontally on x, top at y.
void CenterText(int x, int y, StringArg text);
int TextWidth(StringArg text);
int TextHeight(StringArg text);

void SetTextFont(StringArg face);
void SetTextFont(StringArg face, int characterSet);
// Height in pixels (at most 100).
void SetTextSize(int size);
void SetTextPlain();
void SetTextItalic();
void SetTextBold();
void SetTextBoldItalic();
void SetTextOpaque();
void SetTextTransparent();
int TextBackgroundIsOpaque();
std::string TextFont();
int TextSize();
// 0 normal, 1 italic, 2 bold, 3 bold italic.
int TextStyle();
void SetTextColour(int alpha, int red, int green, int blue);
// Fill the checklist with the installed font families.
void ListFonts();

}  // namespace orvel
