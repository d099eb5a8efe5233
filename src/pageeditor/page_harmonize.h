// Harmonized colours: the default colours of the current page or of all pages,
// and the button colours that equal them, replaced by the chosen set.
#pragma once

// The harmonized-colours dialog; true when it ended with OK.
using HarmonizeSelect = bool (*)();

// The current page, with an undo copy; the dialog first when no harmonized
// text colour is set (harmonizing follows whatever it returns). 1 when done.
int HarmonizeCurrentPageColours(HarmonizeSelect select);
// Every page below the page count, after the question; no undo copy. 1 when done.
int HarmonizeAllPageColours(HarmonizeSelect select);
